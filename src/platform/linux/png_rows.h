#pragma once

#include "core/history/image_codec.h"

#include <QImage>
#include <optional>
#include <span>

namespace wf {

// PNG read one row at a time with libpng, so that looking at a large image never holds all of
// its pixels: a 5 MB screenshot decodes to 7 MB, of which only one row is kept here.
//
// Every operation is pure and reentrant. Damaged, truncated or foreign data gives nullopt (libpng
// checks the chunks' checksums and the compressed stream); so does an image of more than
// kMaxPixels pixels, whose decoding alone would hold the caller for seconds.
namespace PngRows {

// The largest image decoded, in pixels (16384 × 16384).
inline constexpr std::uint64_t kMaxPixels = std::uint64_t { 1 } << 28;

// The pixel size written in the header, without decoding anything else. Trusts the rest of the
// data: for what was already checked, or where a later decode fails anyway.
std::optional<ImageSize> headerSize(std::span<const std::uint8_t> png);

// Decodes every row, keeping none: the size when the whole image is readable to its end.
std::optional<ImageSize> checkedSize(std::span<const std::uint8_t> png);

// The image reduced to `width` × `height` pixels (each at most the image's own size), every
// output pixel the average of the source pixels it covers, weighted by their opacity. The
// output is premultiplied RGBA. nullopt for a size out of range and for interlaced images,
// whose rows only come complete in the last pass (the caller decodes those whole).
std::optional<QImage> reduced(std::span<const std::uint8_t> png, int width, int height);

// Whether the header says the rows are stored interlaced (Adam7).
bool isInterlaced(std::span<const std::uint8_t> png);

} // namespace PngRows

} // namespace wf
