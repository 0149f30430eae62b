/*
 * Measures, shrinks and converts PNG and TIFF images held as bytes in memory. Each operation
 * starts from the signature in the first bytes, which picks the route: PNG goes to PngRows for
 * sizes and reductions, while TIFF and the remaining PNG cases go through Qt's reader. Results are
 * written to a fresh byte buffer. No state is kept between calls, and failure at any stage comes
 * back as nullopt.
 */
#include "platform/linux/qt_image_codec.h"

#include "platform/linux/png_rows.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <array>

namespace wf {

namespace {

enum class Format { png, tiff };

// The length is compared before the bytes, so empty or very short data matches nothing and is
// never read past its end. TIFF needs two signatures because the 42 after the byte-order letters
// is itself stored in that order: 42, 0 after "II" and 0, 42 after "MM".
std::optional<Format> sniff(const Bytes& data)
{
    static constexpr std::array<std::uint8_t, 8> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a,
        '\n' };
    static constexpr std::array<std::uint8_t, 4> tiffLittle { 'I', 'I', 42, 0 };
    static constexpr std::array<std::uint8_t, 4> tiffBig { 'M', 'M', 0, 42 };
    auto startsWith = [&](const auto& magic) {
        return data.size() >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin());
    };
    if (startsWith(png))
        return Format::png;
    if (startsWith(tiffLittle) || startsWith(tiffBig))
        return Format::tiff;
    return std::nullopt;
}

const char* qtName(Format format)
{
    return format == Format::png ? "png" : "tiff";
}

// Decodes the whole image: a header alone does not prove the data is usable, and a truncated
// file must not pass for an image.
std::optional<QImage> decode(const Bytes& data, std::optional<Format> expected = std::nullopt)
{
    const auto format = sniff(data);
    if (!format || (expected && *format != *expected))
        return std::nullopt;
    // fromRawData makes no copy, so `data` must stay alive and unchanged until the read below is
    // over.
    QByteArray bytes = QByteArray::fromRawData(
        reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtName(*format));
    // Keeps Qt to the format found by sniff; otherwise the reader could choose another decoder
    // from the content.
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

std::optional<Bytes> encode(const QImage& image, Format format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtName(format));
    if (!writer.write(image))
        return std::nullopt;
    return Bytes(bytes.begin(), bytes.end());
}

} // namespace

std::optional<ImageSize> QtImageCodec::size(const Bytes& image) const
{
    if (sniff(image) == Format::png)
        return PngRows::checkedSize(image);
    const auto decoded = decode(image);
    if (!decoded)
        return std::nullopt;
    return ImageSize { decoded->width(), decoded->height() };
}

std::optional<ImageSize> QtImageCodec::headerSize(const Bytes& image) const
{
    const auto format = sniff(image);
    if (format == Format::png)
        return PngRows::headerSize(image);
    if (!format)
        return std::nullopt;
    QByteArray bytes = QByteArray::fromRawData(
        reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtName(*format));
    reader.setDecideFormatFromContent(false);
    // Asks for the dimensions without calling read(), so a file with damaged pixel data can still
    // give a size here.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return ImageSize { size.width(), size.height() };
}

std::optional<Bytes> QtImageCodec::scaledPNG(const Bytes& image, int width, int height) const
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    if (sniff(image) == Format::png && !PngRows::isInterlaced(image)) {
        const auto size = PngRows::headerSize(image);
        if (!size)
            return std::nullopt;
        // A reduction averages the rows as they come; an enlargement holds no more than the
        // result, so it may decode whole.
        if (width <= size->width && height <= size->height) {
            // Both sides must fit: 4000x3000 to 400x300 is reduced here, but to 400x3500 it falls
            // through to the whole decode, because the height grows.
            const auto reduced = PngRows::reduced(image, width, height);
            return reduced ? encode(*reduced, Format::png) : std::nullopt;
        }
    }
    const auto decoded = decode(image);
    if (!decoded)
        return std::nullopt;
    // The result is exactly width by height, stretched if the proportions differ; keeping them is
    // up to the caller.
    return encode(decoded->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        Format::png);
}

std::optional<Bytes> QtImageCodec::pngFromTIFF(const Bytes& tiff) const
{
    // Naming the expected format makes PNG input fail here instead of being re-encoded.
    const auto decoded = decode(tiff, Format::tiff);
    return decoded ? encode(*decoded, Format::png) : std::nullopt;
}

std::optional<Bytes> QtImageCodec::tiffFromPNG(const Bytes& png) const
{
    const auto decoded = decode(png, Format::png);
    return decoded ? encode(*decoded, Format::tiff) : std::nullopt;
}

} // namespace wf
