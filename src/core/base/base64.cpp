/*
 * Converts between bytes and Base64 text by packing three bytes into a 24-bit number and splitting
 * it into four 6-bit symbols, or the reverse. The `encode` overloads all end in `encodeAppending`,
 * which does the work. `decode` looks symbols up in a table derived from the encoder's alphabet at
 * compile time, so the two directions cannot drift apart.
 */
#include "core/base/base64.h"

#include <array>

namespace wf::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeReverse()
{
    std::array<std::int8_t, 256> table {};
    // Zero is the value of 'A', so bytes outside the alphabet need a different mark, -1.
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kReverse = makeReverse();

} // namespace

std::string encode(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    encodeAppending(out, data, size);
    return out;
}

void encodeAppending(std::string& out, const std::uint8_t* data, std::size_t size)
{
    // Four characters for each started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve(out.size() + (size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t n
            = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = size - i;
    // The 8 bits left over fill two symbols, the second ending in four zero bits: "A" becomes
    // "QQ==".
    if (rest == 1) {
        const std::uint32_t n = std::uint32_t(data[i]) << 16;
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t n = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8;
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += '=';
    }
}

std::string encode(const std::vector<std::uint8_t>& data)
{
    return encode(data.data(), data.size());
}

std::string encode(std::string_view data)
{
    return encode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // A non-empty text has at least four characters here, so the second last one exists.
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;

    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t symbols = last ? 4 - padding : 4;
        std::uint32_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // Padding positions add zero bits, so the last group is also shifted to a full 24
            // bits.
            std::int8_t v = 0;
            if (j < symbols) {
                v = kReverse[static_cast<unsigned char>(text[i + j])];
                if (v < 0)
                    return std::nullopt; // outside the alphabet, or "=" before the end
            }
            n = n << 6 | static_cast<std::uint32_t>(v);
        }
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        // Two symbols carry one byte, three carry two and four carry three.
        if (symbols >= 3)
            out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (symbols == 4)
            out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

} // namespace wf::base64
