/*
 * Turns the text of a version feed into an UpdateFeed or an error, and decides which addresses may
 * be read or opened. parse checks size and nesting before the JSON parser sees the text, then the
 * types of the members, then their values, so later steps can rely on earlier ones. The URL check
 * splits an address into a lowercased scheme and host and hands them to the two-argument overload,
 * which holds the rule itself.
 */
#include "core/install/update_feed.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace wf {

namespace {

constexpr int kMaxDepth = 8;

// Nesting depth of JSON text, counting brackets outside strings. The parser would accept any
// depth, and a deeply nested feed costs memory and stack in the parser and in destruction.
int nestingDepth(std::string_view text)
{
    // The count runs before the text is known to be JSON, so depth may drop below zero on stray
    // closing brackets; the parser refuses such text later. {"a":[1]} gives 2, and {"a":"[["}
    // gives 1.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

bool isDate(const std::string& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (std::size_t i : { 0, 1, 2, 3, 5, 6, 8, 9 }) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    // stoi cannot throw here: both substrings are known to be two digits.
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Keeps line feeds and tabs, drops other control characters (carriage returns included), and
// cuts at kMaxNotesBytes without splitting a UTF-8 sequence.
std::string cleanNotes(const std::string& notes)
{
    std::string out;
    out.reserve(std::min(notes.size(), UpdateFeed::kMaxNotesBytes));
    for (const char c : notes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F)
            continue;
        out.push_back(c);
    }
    if (out.size() > UpdateFeed::kMaxNotesBytes) {
        // out[cut] is the first byte to drop. While it is a continuation byte (10xxxxxx), cutting
        // there would split a character, so the cut moves back: a three-byte character at 3999 to
        // 4001 moves it from 4000 to 3999. The ellipsis comes on top of the limit.
        std::size_t cut = UpdateFeed::kMaxNotesBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
        out += "…";
    }
    return out;
}

std::string lowercased(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isLoopback(std::string_view host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    // 127.0.0.0/8 in dotted-quad form only.
    if (!host.starts_with("127."))
        return false;
    int parts = 0;
    std::size_t start = 0;
    // The <= lets a trailing dot yield an empty last part, so "127.0.0.1." is refused; "127.1"
    // fails on the number of parts.
    while (start <= host.size()) {
        const std::size_t end = std::min(host.find('.', start), host.size());
        const auto part = host.substr(start, end - start);
        // The length test comes before stoi, which therefore converts at most three digits.
        if (part.empty() || part.size() > 3
            || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })
            || std::stoi(std::string(part)) > 255)
            return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

} // namespace

bool UpdateFeed::isAllowedAddress(std::string_view scheme, std::string_view host)
{
    if (host.empty())
        return false;
    if (scheme == "https")
        return true;
    return scheme == "http" && isLoopback(host);
}

bool UpdateFeed::isAllowedAddress(std::string_view url)
{
    // Some URL parsers read a backslash as a slash and would then see another host than this code
    // does.
    if (std::any_of(url.begin(), url.end(),
            [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\'; }))
        return false;
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos)
        return false;
    const std::string scheme = lowercased(url.substr(0, colon));
    const std::string_view rest = url.substr(colon + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos)
        return false;
    std::string_view host = authority;
    // An IPv6 host contains colons, so a port is looked for only after the closing bracket. The
    // brackets stay in host because isLoopback compares with them: "[::1]:8080" gives "[::1]".
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        const auto after = host.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return false;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return isAllowedAddress(scheme, lowercased(host));
}

Result<UpdateFeed> UpdateFeed::parse(std::string_view text)
{
    if (text.size() > kMaxBytes)
        return Error { "the feed is larger than " + std::to_string(kMaxBytes / 1024) + " KiB" };
    if (nestingDepth(text) > kMaxDepth)
        return Error { "the feed is nested too deeply" };
    // With exceptions switched off, a syntax error gives a discarded value instead of a throw.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        return Error { "the feed is not JSON" };
    if (!json.is_object())
        return Error { "the feed is not a JSON object" };

    auto member = [&json](const char* name) -> const nlohmann::json* {
        const auto it = json.find(name);
        return it == json.end() ? nullptr : &*it;
    };
    const auto* version = member("version");
    const auto* page = member("downloadPage");
    if (!version || !page)
        return Error { "the feed lacks \"version\" or \"downloadPage\"" };
    // Absent optional members are null pointers and pass; a JSON null is present and is refused.
    // This has to come before get<std::string>, which throws on another type.
    for (const auto* value : { version, page, member("releaseDate"), member("notes") }) {
        if (value && !value->is_string())
            return Error { "a member of the feed is not a string" };
    }

    UpdateFeed feed;
    const auto parsed = Version::parse(version->get<std::string>());
    if (!parsed)
        return Error { "the feed's version is not a version number" };
    feed.version = *parsed;
    feed.downloadPage = page->get<std::string>();
    if (!isAllowedAddress(feed.downloadPage))
        return Error { "the feed's download page is not an https address" };
    if (const auto* date = member("releaseDate")) {
        feed.releaseDate = date->get<std::string>();
        if (!isDate(feed.releaseDate))
            return Error { "the feed's release date is not YYYY-MM-DD" };
    }
    if (const auto* notes = member("notes"))
        feed.notes = cleanNotes(notes->get<std::string>());
    return feed;
}

} // namespace wf
