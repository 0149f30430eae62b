// QtImageCodec on real encoders and decoders (Qt's PNG, the TIFF plugin, libpng).
#include "core/history/clip_item.h"
#include "platform/linux/qt_image_codec.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <png.h>

namespace wf {
namespace {

Bytes encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
    return Bytes(bytes.begin(), bytes.end());
}

QImage decode(const Bytes& bytes, const char* format)
{
    return QImage::fromData(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), format);
}

// A picture with a distinct colour in each corner, so scaling and conversions can be checked.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(width - 1, height - 1, qRgb(0, 0, 255));
    return image;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = std::uint8_t(value >> (24 - 8 * i));
}

class QtImageCodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QImageWriter::supportedImageFormats().contains("tiff"))
            GTEST_SKIP() << "Qt's TIFF plugin (qt6-image-formats-plugins) is not installed";
    }
    QtImageCodec codec;
};

TEST_F(QtImageCodecTest, SizesAreInPixels)
{
    EXPECT_EQ(codec.size(encode(picture(360, 180), "png")), (ImageSize { 360, 180 }));
    EXPECT_EQ(codec.size(encode(picture(20, 10), "tiff")), (ImageSize { 20, 10 }));
}

TEST_F(QtImageCodecTest, ScalesIntoTheWholeRectangle)
{
    for (const char* format : { "png", "tiff" }) {
        SCOPED_TRACE(format);
        const auto scaled = codec.scaledPNG(encode(picture(360, 180), format), 36, 30);
        ASSERT_TRUE(scaled);
        const QImage image = decode(*scaled, "png");
        EXPECT_EQ(image.size(), QSize(36, 30)); // the aspect ratio is the caller's business
    }
    const Bytes png = encode(picture(4, 4), "png");
    EXPECT_EQ(codec.scaledPNG(png, 0, 10), std::nullopt);
    EXPECT_EQ(codec.scaledPNG(png, 10, -1), std::nullopt);
}

TEST_F(QtImageCodecTest, ConvertsBetweenPngAndTiffKeepingPixels)
{
    const QImage original = picture(7, 5);
    const auto png = codec.pngFromTIFF(encode(original, "tiff"));
    ASSERT_TRUE(png);
    const auto tiff = codec.tiffFromPNG(*png);
    ASSERT_TRUE(tiff);
    const QImage back = decode(*tiff, "tiff");
    ASSERT_EQ(back.size(), original.size());
    EXPECT_EQ(back.pixel(0, 0), original.pixel(0, 0));
    EXPECT_EQ(back.pixel(6, 4), original.pixel(6, 4));
    EXPECT_EQ(back.pixel(3, 2), original.pixel(3, 2));
}

TEST_F(QtImageCodecTest, BrokenInputGivesNothing)
{
    const Bytes png = encode(picture(64, 64), "png");
    const Bytes tiff = encode(picture(64, 64), "tiff");
    Bytes hugeHeader = encode(picture(1, 1), "png");
    // IHDR of a 1×1 PNG claiming 100000×100000 pixels (a 40 GB canvas), with a valid checksum.
    putBigEndian(hugeHeader, 16, 100000);
    putBigEndian(hugeHeader, 20, 100000);
    putBigEndian(hugeHeader, 29, crc32(hugeHeader.data() + 12, 17));

    const std::vector<std::pair<const char*, Bytes>> inputs {
        { "empty", {} },
        { "PNG cut in half", Bytes(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2)) },
        { "PNG signature and header only", Bytes(png.begin(), png.begin() + 33) },
        { "PNG of absurd size", hugeHeader },
        { "TIFF header and garbage",
            [] {
                Bytes b { 'I', 'I', 42, 0, 0xff, 0xff, 0xff, 0x7f };
                b.resize(200, 0xab);
                return b;
            }() },
        { "TIFF cut short", Bytes(tiff.begin(), tiff.begin() + 40) },
        { "JPEG is not a clipboard image here", encode(picture(8, 8), "jpeg") },
    };
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        EXPECT_EQ(codec.size(bytes), std::nullopt);
        EXPECT_EQ(codec.scaledPNG(bytes, 10, 10), std::nullopt);
        EXPECT_EQ(codec.pngFromTIFF(bytes), std::nullopt);
        EXPECT_EQ(codec.tiffFromPNG(bytes), std::nullopt);
    }
    // Each conversion insists on its source format.
    EXPECT_EQ(codec.pngFromTIFF(png), std::nullopt);
    EXPECT_EQ(codec.tiffFromPNG(tiff), std::nullopt);
}

// An interlaced (Adam7) RGB PNG of `image`, which Qt does not write.
Bytes interlacedPNG(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    png_image description {};
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(rgb.width());
    description.height = static_cast<png_uint_32>(rgb.height());
    description.format = PNG_FORMAT_RGB;
    // The simplified API writes no interlaced images either: write the rows by hand.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, std::size_t length) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, description.width, description.height, 8, PNG_COLOR_TYPE_RGB,
        PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_bytep> rows;
    for (int y = 0; y < rgb.height(); ++y)
        rows.push_back(const_cast<png_bytep>(rgb.constScanLine(y)));
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Left half `left`, right half `right`.
QImage halves(int width, int height, QImage::Format format, QColor left, QColor right)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(right);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, width / 2, height, left);
    painter.end();
    return image.convertToFormat(format);
}

struct ThumbnailCase {
    const char* name;
    Bytes png;
    QSize points; // the thumbnail's size, rounded
    QSize pixels; // its picture's size
    // The colours at the picture's left and right edge, middle row; invalid: not checked.
    QColor left = {}, right = {};
};

// Every thumbnail comes from the row-by-row reduction (or, interlaced, a whole decode); its size
// keeps the image's aspect and its colours are those of the image, transparency included.
TEST(QtImageCodecThumbnail, SizeAspectAndColoursForEveryKindOfPNG)
{
    const QColor red(255, 0, 0), blue(0, 0, 255), clear(0, 0, 0, 0);
    const std::vector<ThumbnailCase> cases {
        { "wide RGB", encode(halves(360, 180, QImage::Format_RGB32, red, blue), "png"), { 36, 18 },
            { 72, 36 }, red, blue },
        { "small, never enlarged", encode(halves(20, 10, QImage::Format_RGB32, red, blue), "png"),
            { 20, 10 }, { 20, 10 }, red, blue },
        { "tall strip", encode(picture(3, 4000), "png"), { 0, 36 }, { 1, 72 } },
        { "with transparency", encode(halves(400, 100, QImage::Format_ARGB32, red, clear), "png"),
            { 36, 9 }, { 72, 18 }, red, clear },
        { "palette", encode(halves(100, 100, QImage::Format_Indexed8, red, blue), "png"),
            { 36, 36 }, { 72, 72 }, red, blue },
        { "16 bits a channel", encode(halves(300, 150, QImage::Format_RGBA64, red, blue), "png"),
            { 36, 18 }, { 72, 36 }, red, blue },
        { "grey", encode(halves(90, 60, QImage::Format_Grayscale8, Qt::black, Qt::white), "png"),
            { 36, 24 }, { 72, 48 }, Qt::black, Qt::white },
        { "interlaced", interlacedPNG(halves(200, 100, QImage::Format_RGB32, red, blue)),
            { 36, 18 }, { 72, 36 }, red, blue },
        // 60 million pixels, a few hundred kilobytes of PNG: read a row at a time, never whole.
        { "huge one-bit",
            encode(halves(20000, 3000, QImage::Format_Mono, Qt::black, Qt::white), "png"),
            { 36, 5 }, { 72, 11 }, Qt::black, Qt::white },
    };
    QtImageCodec codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto thumbnail = ClipItem::makeThumbnail(c.png, codec);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(QSize(qRound(thumbnail->width), qRound(thumbnail->height)), c.points);
        const QImage picture = decode(thumbnail->png, "png");
        ASSERT_EQ(picture.size(), c.pixels);
        if (!c.left.isValid())
            continue;
        const int y = picture.height() / 2;
        EXPECT_EQ(picture.pixelColor(0, y).rgba(), c.left.rgba());
        EXPECT_EQ(picture.pixelColor(picture.width() - 1, y).rgba(), c.right.rgba());
    }
}

TEST(QtImageCodecThumbnail, DamagedOrOversizedPNGGivesNoSizeAndNoThumbnail)
{
    QtImageCodec codec;
    const Bytes good = encode(picture(300, 200), "png");
    // One byte of the compressed pixels changed: the header still reads, the pixels do not.
    Bytes damaged = good;
    damaged[good.size() / 2] ^= 0x55;
    // The image data complete, the end chunk missing.
    const Bytes noEnd(good.begin(), good.end() - 12);
    // Within what libpng allows, beyond what is decoded: 20000 × 20000 pixels.
    QImage blank(20000, 20000, QImage::Format_Mono);
    blank.fill(0);
    const Bytes tooMany = encode(blank, "png");
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, Bytes>> {
             { "damaged", damaged }, { "no end", noEnd }, { "too many pixels", tooMany } }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(codec.size(bytes), std::nullopt);
        EXPECT_EQ(ClipItem::makeThumbnail(bytes, codec), std::nullopt);
    }
    EXPECT_EQ(codec.headerSize(damaged), (ImageSize { 300, 200 }));
    EXPECT_EQ(codec.size(good), (ImageSize { 300, 200 }));
}

} // namespace
} // namespace wf
