/*
 * Builds small PNG and TIFF byte strings and reads a size back out of them, so code that scales or
 * converts images can be tested without pixels. The builders and the two size parsers share one
 * fixed byte layout, so a change on one side must be matched on the other. Conversions parse the
 * size, then build fresh data in the other format, carrying over the seed byte but no padding.
 */
#include "support/header_only_image_codec.h"

#include <array>
#include <cstring>

namespace wf {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature
    = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
constexpr std::array<std::uint8_t, 4> kTiffSignature = { 'I', 'I', '*', 0 };

void putBigEndian(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}
std::uint32_t bigEndianAt(const Bytes& in, std::size_t at)
{
    return (std::uint32_t(in[at]) << 24) | (std::uint32_t(in[at + 1]) << 16)
        | (std::uint32_t(in[at + 2]) << 8) | std::uint32_t(in[at + 3]);
}
void putLittleEndian(Bytes& out, std::uint32_t value)
{
    for (int shift = 0; shift <= 24; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}
std::uint32_t littleEndianAt(const Bytes& in, std::size_t at)
{
    return std::uint32_t(in[at]) | (std::uint32_t(in[at + 1]) << 8)
        | (std::uint32_t(in[at + 2]) << 16) | (std::uint32_t(in[at + 3]) << 24);
}

bool startsWith(const Bytes& data, const auto& prefix)
{
    return data.size() >= prefix.size()
        && std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

// The 33 bytes are 8 of signature, 4 of length, 4 of type, 13 of data and 4 of CRC. Checking them
// first keeps the fixed offsets below in bounds.
std::optional<ImageSize> pngSize(const Bytes& data)
{
    // signature, chunk length 13, "IHDR", width, height, 5 more IHDR bytes, CRC
    if (data.size() < 33 || !startsWith(data, kPngSignature))
        return std::nullopt;
    if (bigEndianAt(data, 8) != 13 || std::memcmp(data.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const auto w = bigEndianAt(data, 16);
    const auto h = bigEndianAt(data, 20);
    // The cap of 1048576 a side keeps the casts to int in range. A negative int given to the
    // builder comes back as a huge unsigned value and is refused here too.
    if (w == 0 || h == 0 || w > 1u << 20 || h > 1u << 20)
        return std::nullopt;
    return ImageSize { static_cast<int>(w), static_cast<int>(h) };
}

std::optional<ImageSize> tiffSize(const Bytes& data)
{
    if (data.size() < 12 || !startsWith(data, kTiffSignature))
        return std::nullopt;
    const auto w = littleEndianAt(data, 4);
    const auto h = littleEndianAt(data, 8);
    if (w == 0 || h == 0 || w > 1u << 20 || h > 1u << 20)
        return std::nullopt;
    return ImageSize { static_cast<int>(w), static_cast<int>(h) };
}

} // namespace

Bytes HeaderOnlyImageCodec::png(int width, int height, std::uint8_t seed, std::size_t padding)
{
    Bytes out(kPngSignature.begin(), kPngSignature.end());
    putBigEndian(out, 13);
    out.insert(out.end(), { 'I', 'H', 'D', 'R' });
    putBigEndian(out, static_cast<std::uint32_t>(width));
    putBigEndian(out, static_cast<std::uint32_t>(height));
    out.insert(out.end(), { 8, 6, 0, 0, 0 }); // 8-bit RGBA, no interlace
    putBigEndian(out, 0); // CRC (not checked here)
    // The length covers the seed and its padding, not the type or CRC: padding 3 gives 4.
    putBigEndian(out, static_cast<std::uint32_t>(1 + padding));
    out.insert(out.end(), { 's', 'e', 'E', 'd' });
    // Lands at offset 41 (33 + 4 of length + 4 of type), where tiffFromPNG() reads it.
    out.push_back(seed);
    out.insert(out.end(), padding, seed);
    putBigEndian(out, 0);
    return out;
}

Bytes HeaderOnlyImageCodec::tiff(int width, int height, std::uint8_t seed)
{
    Bytes out(kTiffSignature.begin(), kTiffSignature.end());
    putLittleEndian(out, static_cast<std::uint32_t>(width));
    putLittleEndian(out, static_cast<std::uint32_t>(height));
    out.push_back(seed);
    return out;
}

std::optional<ImageSize> HeaderOnlyImageCodec::size(const Bytes& image) const
{
    ++calls;
    if (auto s = pngSize(image))
        return s;
    return tiffSize(image);
}

std::optional<ImageSize> HeaderOnlyImageCodec::headerSize(const Bytes& image) const
{
    return size(image);
}

std::optional<Bytes> HeaderOnlyImageCodec::scaledPNG(
    const Bytes& image, int width, int height) const
{
    ++calls;
    // Calls the parsers directly, since size() would count this one operation twice.
    if (!pngSize(image) && !tiffSize(image))
        return std::nullopt;
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // The seed stays 0, so different sources scaled to the same size give identical bytes.
    return png(width, height);
}

std::optional<Bytes> HeaderOnlyImageCodec::pngFromTIFF(const Bytes& tiffData) const
{
    ++calls;
    const auto s = tiffSize(tiffData);
    if (!s)
        return std::nullopt;
    // The seed follows 4 signature and 8 size bytes; a 12-byte input has none and gets 0.
    return png(s->width, s->height, tiffData.size() > 12 ? tiffData[12] : 0);
}

std::optional<Bytes> HeaderOnlyImageCodec::tiffFromPNG(const Bytes& pngData) const
{
    ++calls;
    const auto s = pngSize(pngData);
    if (!s)
        return std::nullopt;
    return tiff(s->width, s->height, pngData.size() > 41 ? pngData[41] : 0);
}

} // namespace wf
