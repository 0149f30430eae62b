/*
 * Parses version numbers into a list of numbers and a list of pre-release identifiers, writes them
 * back and orders them. parse takes off the build metadata, then the pre-release, then reads the
 * core, and refuses the whole text at the first bad part. The ordering relies on what parse lets
 * through: compareIdentifiers can take the longer number as the larger one only because numeric
 * identifiers have no leading zeros.
 */
#include "core/install/version.h"

#include <algorithm>
#include <charconv>

namespace wf {

namespace {

constexpr std::size_t kMaxLength = 64;

// Gives at least one part and keeps empty ones: "1..2" becomes "1", "" and "2". The callers'
// checks refuse empty parts, which also rules out an empty text. The parts are views into the text
// and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

bool allDigits(std::string_view text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
            || c == '-';
    });
}

std::optional<std::uint64_t> number(std::string_view text)
{
    if (!allDigits(text))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Of two numbers, 2 comes before 10 by length; a number comes before a text, so 10 < alpha. Texts
// compare byte by byte, which puts upper case before lower: Beta < alpha.
std::strong_ordering compareIdentifiers(const std::string& a, const std::string& b)
{
    const bool aNumeric = allDigits(a);
    const bool bNumeric = allDigits(b);
    if (aNumeric && bNumeric) {
        // Without leading zeros, the longer number is the larger one, and numbers of one length
        // compare as text; this also holds for numbers beyond 64 bits.
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (aNumeric != bNumeric)
        return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

} // namespace

std::optional<Version> Version::parse(std::string_view text)
{
    if (text.size() > kMaxLength)
        return std::nullopt;
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V'))
        text.remove_prefix(1);
    // Build metadata is cut off first, since it may contain a dash: in "1.0+a-b" the dash starts
    // no pre-release.
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        for (const auto identifier : split(text.substr(plus + 1), '.')) {
            if (!isIdentifier(identifier))
                return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    Version version;
    std::string_view core = text;
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        for (const auto identifier : split(text.substr(dash + 1), '.')) {
            if (!isIdentifier(identifier))
                return std::nullopt;
            if (allDigits(identifier) && identifier.size() > 1 && identifier.front() == '0')
                return std::nullopt;
            version.preRelease.emplace_back(identifier);
        }
    }
    for (const auto part : split(core, '.')) {
        const auto value = number(part);
        if (!value)
            return std::nullopt;
        version.numbers.push_back(*value);
    }
    return version;
}

// parse keeps neither build metadata nor a leading v, so "v1.2.0+5" comes back as "1.2.0".
std::string Version::text() const
{
    std::string out;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        out += (i ? "." : "") + std::to_string(numbers[i]);
    for (std::size_t i = 0; i < preRelease.size(); ++i)
        out += (i ? "." : "-") + preRelease[i];
    return out;
}

std::strong_ordering operator<=>(const Version& a, const Version& b)
{
    const std::size_t count = std::max(a.numbers.size(), b.numbers.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t x = i < a.numbers.size() ? a.numbers[i] : 0;
        const std::uint64_t y = i < b.numbers.size() ? b.numbers[i] : 0;
        if (x != y)
            return x <=> y;
    }
    // At least one side is a release here. If b is one, a is equal or, having a pre-release, less
    // (1.0-rc < 1.0); otherwise a is the release and therefore greater.
    if (a.preRelease.empty() || b.preRelease.empty())
        return b.preRelease.size() == 0
            ? (a.preRelease.empty() ? std::strong_ordering::equal : std::strong_ordering::less)
            : std::strong_ordering::greater;
    const std::size_t shared = std::min(a.preRelease.size(), b.preRelease.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (const auto order = compareIdentifiers(a.preRelease[i], b.preRelease[i]); order != 0)
            return order;
    }
    // The shared identifiers are all equal, so the shorter list is less: alpha < alpha.1.
    return a.preRelease.size() <=> b.preRelease.size();
}

} // namespace wf
