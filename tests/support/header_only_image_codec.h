#pragma once

#include "core/history/image_codec.h"

#include <cstdint>

namespace wf {

// An image codec for tests that reads and writes only the part of a PNG or TIFF that carries the
// pixel size; there are no real pixels. `png` builds data a real decoder would also size the same
// way (signature and IHDR chunk); `tiff` builds a little-endian TIFF header followed by the size,
// which only this codec understands. Truncated, empty or foreign data does not decode.
class HeaderOnlyImageCodec : public ImageCodec {
public:
    // PNG signature + IHDR of width × height, then a chunk holding `seed` so that images of the
    // same size can differ; `padding` extra bytes make the data as large as a test needs.
    static Bytes png(int width, int height, std::uint8_t seed = 0, std::size_t padding = 0);
    // "II*\0" followed by width and height (4 bytes each, little-endian) and `seed`.
    static Bytes tiff(int width, int height, std::uint8_t seed = 0);

    std::optional<ImageSize> size(const Bytes& image) const override;
    std::optional<ImageSize> headerSize(const Bytes& image) const override;
    std::optional<Bytes> scaledPNG(const Bytes& image, int width, int height) const override;
    std::optional<Bytes> pngFromTIFF(const Bytes& tiff) const override;
    std::optional<Bytes> tiffFromPNG(const Bytes& png) const override;

    // Calls of every operation, for tests that prove work was skipped.
    mutable int calls = 0;
};

} // namespace wf
