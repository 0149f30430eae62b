#pragma once

#include "core/config/defaults_store.h" // Bytes

#include <optional>

namespace wf {

struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// Decoding, scaling and converting the images the clipboard carries. Every operation is pure
// and safe on any thread; undecodable input gives nullopt, never a crash.
class ImageCodec {
public:
    virtual ~ImageCodec() = default;

    // Pixel size of a PNG or TIFF image that decodes completely.
    virtual std::optional<ImageSize> size(const Bytes& image) const = 0;
    // Pixel size as the image's header gives it, without decoding the pixels: for data already
    // checked with `size`, or on the way to an operation that decodes it anyway.
    virtual std::optional<ImageSize> headerSize(const Bytes& image) const = 0;
    // The image (PNG or TIFF) drawn scaled into the full `width` × `height` rectangle, as PNG.
    virtual std::optional<Bytes> scaledPNG(const Bytes& image, int width, int height) const = 0;
    // Re-encodes a TIFF image as PNG.
    virtual std::optional<Bytes> pngFromTIFF(const Bytes& tiff) const = 0;
    // Re-encodes a PNG image as TIFF.
    virtual std::optional<Bytes> tiffFromPNG(const Bytes& png) const = 0;
};

} // namespace wf
