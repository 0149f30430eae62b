#include "core/history/color_code.h"

#include "core/base/ascii.h"
#include "core/base/unicode_text.h"

#include <charconv>
#include <string>
#include <vector>

namespace wf::ColorCode {

namespace {

constexpr std::size_t kLongestLiteral = 40;

// The text after "#", already lower-cased.
std::optional<Color> parseHex(std::string_view digits)
{
    for (char c : digits) {
        if (ascii::hexDigitValue(c) < 0)
            return std::nullopt;
    }
    std::string full;
    if (digits.size() == 3 || digits.size() == 4) {
        for (char c : digits)
            full.append(2, c);
    } else {
        full = digits;
    }
    if (full.size() != 6 && full.size() != 8)
        return std::nullopt;
    auto pair = [&](std::size_t i) {
        return (ascii::hexDigitValue(full[2 * i]) * 16 + ascii::hexDigitValue(full[2 * i + 1]))
            / 255.0;
    };
    return Color { pair(0), pair(1), pair(2), full.size() == 8 ? pair(3) : 1.0 };
}

// An optional sign followed by ASCII digits and nothing else, between 0 and 255.
std::optional<double> component(std::string_view piece)
{
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty())
        return std::nullopt;
    long value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 255)
            return std::nullopt; // Also keeps long digit runs from overflowing.
    }
    if (negative && value != 0)
        return std::nullopt;
    return value / 255.0;
}

// A decimal floating-point number between 0 and 1 inclusive. Read without the C locale, so a
// German or French locale does not change what "0.5" means.
std::optional<double> alphaComponent(std::string_view piece)
{
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    // from_chars would take a second sign.
    if (piece.empty() || piece.front() == '+' || piece.front() == '-')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(
        piece.data(), piece.data() + piece.size(), value, std::chars_format::general);
    if (error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    if (negative)
        value = -value;
    // NaN fails both comparisons; "-0" is zero.
    if (!(value >= 0.0 && value <= 1.0))
        return std::nullopt;
    return value + 0.0;
}

// The text between the parentheses.
std::optional<Color> parseRGB(std::string_view inner, bool alphaExpected)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= inner.size()) {
        const std::size_t end = std::min(inner.find(',', start), inner.size());
        if (end > start)
            pieces.push_back(
                text::trim(inner.substr(start, end - start), text::CharSet::whitespace));
        start = end + 1;
    }
    if (pieces.size() != (alphaExpected ? 4u : 3u))
        return std::nullopt;
    const auto red = component(pieces[0]);
    const auto green = component(pieces[1]);
    const auto blue = component(pieces[2]);
    if (!red || !green || !blue)
        return std::nullopt;
    double alpha = 1.0;
    if (alphaExpected) {
        const auto a = alphaComponent(pieces[3]);
        if (!a)
            return std::nullopt;
        alpha = *a;
    }
    return Color { *red, *green, *blue, alpha };
}

} // namespace

std::optional<Color> parse(std::string_view input)
{
    // Lower-casing never merges characters, so a text too long before it is too long after it:
    // a long entry is turned down without copying or converting all of it.
    const std::string_view trimmed = text::trimmedView(input, text::CharSet::whitespaceAndNewlines);
    if (text::hasMoreGraphemesThan(trimmed, kLongestLiteral))
        return std::nullopt;
    const std::string text = text::toLower(trimmed);
    if (text.empty() || text::graphemeCount(text) > kLongestLiteral)
        return std::nullopt;
    const std::string_view t = text;
    if (t.starts_with('#'))
        return parseHex(t.substr(1));
    if (t.starts_with("rgba(") && t.ends_with(')'))
        return parseRGB(t.substr(5, t.size() - 6), true);
    if (t.starts_with("rgb(") && t.ends_with(')'))
        return parseRGB(t.substr(4, t.size() - 5), false);
    return std::nullopt;
}

} // namespace wf::ColorCode
