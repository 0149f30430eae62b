#include "platform/linux/png_rows.h"

#include <array>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

namespace wf::PngRows {

namespace {

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
};

void readFromSource(png_structp png, png_bytep out, std::size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->size - source->offset)
        png_error(png, "truncated");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// libpng's own handlers print to standard error; a damaged copy is an ordinary outcome here.
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp)
{ }

// The libpng read state over bytes in memory. libpng reports errors by a long jump back to the
// innermost guarded step; each step below is its own small function with nothing to destroy, so
// the jump skips no destructor.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data)
        : m_source { data.data(), data.size(), 0 }
    {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
        if (m_png)
            m_info = png_create_info_struct(m_png);
        if (m_info)
            png_set_read_fn(m_png, &m_source, readFromSource);
    }
    ~Reader() { png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the chunks before the image data; the size when it is within kMaxPixels.
    std::optional<ImageSize> readInfo()
    {
        if (!m_info || !guardedReadInfo())
            return std::nullopt;
        const std::uint32_t width = png_get_image_width(m_png, m_info);
        const std::uint32_t height = png_get_image_height(m_png, m_info);
        if (width == 0 || height == 0 || std::uint64_t { width } * height > kMaxPixels)
            return std::nullopt;
        return ImageSize { static_cast<int>(width), static_cast<int>(height) };
    }

    bool interlaced() const { return png_get_interlace_type(m_png, m_info) != PNG_INTERLACE_NONE; }

    // Rows as stored (no transformation), every pass of an interlaced image through the same
    // row. The number of rows to read.
    std::optional<std::size_t> prepareRaw(std::size_t height)
    {
        int passes = 1;
        if (!guardedRaw(passes))
            return std::nullopt;
        return height * static_cast<std::size_t>(passes);
    }

    // Rows of 8-bit RGBA, whatever the stored type.
    bool prepareRGBA() { return guardedRGBA(); }

    std::size_t rowBytes() const { return png_get_rowbytes(m_png, m_info); }

    bool readRow(png_bytep row)
    {
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        png_read_row(m_png, row, nullptr);
        return true;
    }

    // Reads to the end chunk, checking what follows the image data.
    bool readEnd()
    {
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        png_read_end(m_png, nullptr);
        return true;
    }

private:
    bool guardedReadInfo()
    {
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        png_read_info(m_png, m_info);
        return true;
    }

    bool guardedRaw(int& passes)
    {
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        passes = png_set_interlace_handling(m_png);
        png_read_update_info(m_png, m_info);
        return true;
    }

    bool guardedRGBA()
    {
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        png_set_strip_16(m_png);
        png_set_packing(m_png);
        png_set_expand(m_png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha
        png_set_gray_to_rgb(m_png);
        png_set_add_alpha(m_png, 0xff, PNG_FILLER_AFTER); // only where there is no alpha yet
        png_read_update_info(m_png, m_info);
        return png_get_channels(m_png, m_info) == 4 && png_get_bit_depth(m_png, m_info) == 8;
    }

    Source m_source;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

std::uint32_t bigEndian(std::span<const std::uint8_t> data, std::size_t at)
{
    return std::uint32_t { data[at] } << 24 | std::uint32_t { data[at + 1] } << 16
        | std::uint32_t { data[at + 2] } << 8 | std::uint32_t { data[at + 3] };
}

// Sums of the source pixels that fall on one output row, per output pixel.
class RowAverager {
public:
    RowAverager(int sourceWidth, int width)
        : m_column(static_cast<std::size_t>(sourceWidth))
        , m_columnCount(static_cast<std::size_t>(width))
        , m_sums(static_cast<std::size_t>(width) * 4)
    {
        for (std::size_t x = 0; x < m_column.size(); ++x) {
            m_column[x] = static_cast<std::uint32_t>(x * std::size_t(width) / m_column.size());
            ++m_columnCount[m_column[x]];
        }
    }

    void add(const std::uint8_t* rgba)
    {
        for (std::size_t x = 0; x < m_column.size(); ++x, rgba += 4) {
            std::uint64_t* sum = &m_sums[std::size_t { m_column[x] } * 4];
            const std::uint32_t alpha = rgba[3];
            sum[0] += std::uint32_t { rgba[0] } * alpha;
            sum[1] += std::uint32_t { rgba[1] } * alpha;
            sum[2] += std::uint32_t { rgba[2] } * alpha;
            sum[3] += alpha;
        }
        ++m_rows;
    }

    // Writes the averages as premultiplied RGBA and starts the next output row.
    void flush(std::uint8_t* out)
    {
        if (m_rows == 0)
            return;
        for (std::size_t x = 0; x < m_columnCount.size(); ++x) {
            const std::uint64_t count = std::uint64_t { m_columnCount[x] } * m_rows;
            const std::uint64_t* sum = &m_sums[x * 4];
            for (int c = 0; c < 3; ++c)
                out[x * 4 + c]
                    = static_cast<std::uint8_t>((sum[c] + 255 * count / 2) / (255 * count));
            out[x * 4 + 3] = static_cast<std::uint8_t>((sum[3] + count / 2) / count);
        }
        std::fill(m_sums.begin(), m_sums.end(), 0);
        m_rows = 0;
    }

private:
    std::vector<std::uint32_t> m_column; // output column of each source column
    std::vector<std::uint32_t> m_columnCount; // source columns of each output column
    std::vector<std::uint64_t> m_sums; // colour × alpha and alpha, per output column
    std::uint64_t m_rows = 0;
};

} // namespace

std::optional<ImageSize> headerSize(std::span<const std::uint8_t> png)
{
    static constexpr std::array<std::uint8_t, 16> start { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a,
        '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    if (png.size() < 24 || !std::equal(start.begin(), start.end(), png.begin()))
        return std::nullopt;
    const std::uint32_t width = bigEndian(png, 16);
    const std::uint32_t height = bigEndian(png, 20);
    if (width == 0 || height == 0 || width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX
        || std::uint64_t { width } * height > kMaxPixels)
        return std::nullopt;
    return ImageSize { static_cast<int>(width), static_cast<int>(height) };
}

bool isInterlaced(std::span<const std::uint8_t> png)
{
    // The interlace method is the last byte of the 13 of IHDR.
    return headerSize(png) && png.size() > 28 && png[28] != 0;
}

std::optional<ImageSize> checkedSize(std::span<const std::uint8_t> png)
{
    Reader reader(png);
    const auto size = reader.readInfo();
    if (!size)
        return std::nullopt;
    const auto rows = reader.prepareRaw(static_cast<std::size_t>(size->height));
    if (!rows)
        return std::nullopt;
    std::vector<std::uint8_t> row(reader.rowBytes());
    for (std::size_t y = 0; y < *rows; ++y)
        if (!reader.readRow(row.data()))
            return std::nullopt;
    if (!reader.readEnd())
        return std::nullopt;
    return size;
}

std::optional<QImage> reduced(std::span<const std::uint8_t> png, int width, int height)
{
    Reader reader(png);
    const auto size = reader.readInfo();
    if (!size || reader.interlaced() || width <= 0 || height <= 0 || width > size->width
        || height > size->height || !reader.prepareRGBA()
        || reader.rowBytes() != std::size_t(size->width) * 4)
        return std::nullopt;

    QImage out(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull())
        return std::nullopt;
    std::vector<std::uint8_t> row(reader.rowBytes());
    RowAverager averager(size->width, width);
    int outRow = 0;
    for (int y = 0; y < size->height; ++y) {
        if (!reader.readRow(row.data()))
            return std::nullopt;
        const int target
            = static_cast<int>(std::int64_t { y } * height / std::int64_t { size->height });
        if (target != outRow) {
            averager.flush(out.scanLine(outRow));
            outRow = target;
        }
        averager.add(row.data());
    }
    averager.flush(out.scanLine(outRow));
    if (!reader.readEnd())
        return std::nullopt;
    return out;
}

} // namespace wf::PngRows
