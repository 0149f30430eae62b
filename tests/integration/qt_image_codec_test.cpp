// QtImageCodec on real encoders and decoders (Qt's PNG, the TIFF plugin).
#include "platform/linux/qt_image_codec.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <functional>
#include <gtest/gtest.h>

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

} // namespace
} // namespace wf
