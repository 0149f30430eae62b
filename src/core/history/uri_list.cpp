/*
 * Turns the lines of a clipboard file list into local paths, and a path back into a URI. Reading
 * cuts the body at line feeds, trims each line, and hands what is neither blank nor a comment to a
 * parser that checks scheme and host before decoding escapes. Writing escapes byte by byte, so
 * decoding restores the same bytes. No state is kept between calls.
 */
#include "core/history/uri_list.h"

#include "core/base/ascii.h"

#include <optional>

namespace wf::UriList {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view line)
{
    // NULs go first because isSpace does not count them: in "file:/a\r\0" the NUL would otherwise
    // shield the CR from the last loop.
    while (!line.empty() && line.back() == '\0')
        line.remove_suffix(1);
    while (!line.empty() && isSpace(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && isSpace(line.back()))
        line.remove_suffix(1);
    return line;
}

char toLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Only `text` is folded to lower case, so `prefix` must be given in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (toLower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "a%4" has size 3 and its "%" at index 1, so 1 + 2
        // < 3 fails and the "%" is copied as it is. "%4A" gives 4 * 16 + 10 = 74, the letter J.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = ascii::hexDigitValue(text[i + 1]);
            const int low = ascii::hexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Local path of one file URI; nullopt for anything else, including files on other hosts.
std::optional<std::string> localPath(std::string_view uri)
{
    if (!startsWithIgnoringCase(uri, "file:"))
        return std::nullopt;
    std::string_view rest = uri.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        // The length test turns the prefix test into equality, so "localhost.example" counts as
        // another host.
        if (!host.empty() && !(host.size() == 9 && startsWithIgnoringCase(host, "localhost")))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    // A raw "?" or "#" starts a query or fragment; those characters in a name are escaped.
    if (const std::size_t end = rest.find_first_of("?#"); end != std::string_view::npos)
        rest = rest.substr(0, end);
    if (!rest.starts_with('/'))
        return std::nullopt;
    // Decoding comes after the cut at "?" or "#", so an escaped "%3F" stays part of the name.
    std::string path = percentDecoded(rest);
    // An escaped "%00" shows up only once decoded, hence the test on the result.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

} // namespace

std::vector<std::string> filePaths(std::string_view body)
{
    std::vector<std::string> paths;
    while (!body.empty()) {
        const std::size_t end = body.find('\n');
        const std::string_view line = trimmed(body.substr(0, end));
        // A last line without a line feed consumes the whole rest, which ends the loop.
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        if (line.empty() || line.starts_with('#'))
            continue;
        if (auto path = localPath(line))
            paths.push_back(std::move(*path));
    }
    return paths;
}

std::string fileURI(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size());
    for (const char c : path) {
        // Unsigned, so that bytes above 0x7F index the table correctly: 0xE9 gives 14 and 9,
        // written "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (isAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(hex[byte >> 4]);
            uri.push_back(hex[byte & 0xF]);
        }
    }
    return uri;
}

} // namespace wf::UriList
