#pragma once

#include "core/history/image_codec.h"

namespace wf {

// ImageCodec over QImage. PNG is built into Qt; TIFF comes from Qt's image-format plugins
// (qt6-image-formats-plugins), without which TIFF input gives nullopt.
//
// Sizes are in pixels and stand for points: the X11 clipboard carries no resolution that
// programs agree on, so one pixel counts as one point.
//
// PNG is read row by row (PngRows), so that checking a large copy and making its thumbnail never
// hold the whole image; interlaced PNG (rare on the clipboard) is scaled from a whole decode.
// Only PNG and TIFF are decoded (told apart by their signatures): other formats, empty,
// truncated or corrupt data, and images above Qt's allocation limit give nullopt. Reentrant:
// safe on any thread, no QGuiApplication needed.
class QtImageCodec final : public ImageCodec {
public:
    std::optional<ImageSize> size(const Bytes& image) const override;
    std::optional<ImageSize> headerSize(const Bytes& image) const override;
    std::optional<Bytes> scaledPNG(const Bytes& image, int width, int height) const override;
    std::optional<Bytes> pngFromTIFF(const Bytes& tiff) const override;
    std::optional<Bytes> tiffFromPNG(const Bytes& png) const override;
};

} // namespace wf
