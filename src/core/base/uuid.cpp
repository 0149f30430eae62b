/*
 * Creates, reads, prints and hashes 128-bit identifiers held as 16 bytes. random() fills the bytes
 * and stamps the version and variant bits, while parse() takes any 16 byte values without looking
 * at those bits. text() puts its dashes where parse() demands them, so parsing printed text gives
 * the same identifier back.
 */
#include "core/base/uuid.h"

#include "core/base/ascii.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <openssl/rand.h>

namespace wf {

namespace {

constexpr std::size_t kTextLength = 36;

bool isDashPosition(std::size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::random()
{
    Bytes bytes;
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::fputs("wrenfold: the random number generator failed\n", stderr);
        std::abort();
    }
    // Four random bits give way to the version and the other four stay: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // variant 1 (RFC 4122)
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    if (text.size() != kTextLength)
        return std::nullopt;
    Bytes bytes {};
    std::size_t out = 0;
    for (std::size_t i = 0; i < kTextLength;) {
        if (isDashPosition(i)) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        // Digit pairs start at 0, 2, 4, 6, then 9, 11 and so on up to 34, so text[i + 1] stays
        // inside the 36 characters and out ends at 16.
        const int high = ascii::hexDigitValue(text[i]);
        const int low = ascii::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0 || isDashPosition(i + 1))
            return std::nullopt;
        bytes[out++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::text() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(kTextLength);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        // These are byte indexes: byte 4 starts after 8 digits, which is where isDashPosition()
        // expects the first dash.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += digits[m_bytes[i] >> 4];
        out += digits[m_bytes[i] & 0x0F];
    }
    return out;
}

bool Uuid::isNil() const
{
    return *this == Uuid();
}

} // namespace wf

std::size_t std::hash<wf::Uuid>::operator()(const wf::Uuid& uuid) const noexcept
{
    // Random identifiers are uniformly distributed already; fold the two halves.
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, uuid.bytes().data(), 8);
    std::memcpy(&b, uuid.bytes().data() + 8, 8);
    // Multiplying one half first keeps identifiers with two equal halves from all folding to 0, as
    // a plain XOR would.
    return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
}
