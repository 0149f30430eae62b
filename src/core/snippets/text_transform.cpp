#include "core/snippets/text_transform.h"

#include "core/base/base64.h"
#include "core/base/unicode_text.h"
#include "core/config/l10n.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/rbbi.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace wf {

const std::array<TextTransform, 15> TextTransform::allCases
    = { upper, lower, title, snake, camel, kebab, trim, singleLine, removeBlankLines, urlEncode,
          urlDecode, base64Encode, base64Decode, jsonPretty, jsonMinify };

namespace {

constexpr std::array<std::string_view, 15> rawValues = { "upper", "lower", "title", "snake",
    "camel", "kebab", "trim", "singleLine", "removeBlankLines", "urlEncode", "urlDecode",
    "base64Encode", "base64Decode", "jsonPretty", "jsonMinify" };

// Written out whole so the localization coverage check finds every key.
constexpr std::array<std::string_view, 15> titleKeys = { L10n::key("transform.upper"),
    L10n::key("transform.lower"), L10n::key("transform.title"), L10n::key("transform.snake"),
    L10n::key("transform.camel"), L10n::key("transform.kebab"), L10n::key("transform.trim"),
    L10n::key("transform.singleLine"), L10n::key("transform.removeBlankLines"),
    L10n::key("transform.urlEncode"), L10n::key("transform.urlDecode"),
    L10n::key("transform.base64Encode"), L10n::key("transform.base64Decode"),
    L10n::key("transform.jsonPretty"), L10n::key("transform.jsonMinify") };

// Walks UTF-8 code point by code point; an ill-formed sequence comes back as U+FFFD.
template <class F> void forEachCodePoint(std::string_view text, F&& f)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t begin = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            c = 0xFFFD;
        f(static_cast<char32_t>(c), static_cast<std::size_t>(begin), static_cast<std::size_t>(i));
    }
}

bool isAlphanumeric(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))
        != 0;
}

bool isLineBreak(char32_t c)
{
    return text::isMember(c, text::CharSet::newlines);
}

bool hasLineBreak(std::string_view text)
{
    // The line-break characters outside ASCII are U+0085 (C2 85) and U+2028/2029 (E2 80 A8/A9);
    // a byte scan is enough and keeps `options` fast on large texts.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x0A && b <= 0x0D)
            return true;
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            return true;
        if (b == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
            && (static_cast<unsigned char>(text[i + 2]) == 0xA8
                || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            return true;
    }
    return false;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator)
{
    std::string out;
    std::size_t size = 0;
    for (const auto& p : pieces)
        size += p.size() + separator.size();
    out.reserve(size);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += separator;
        out += pieces[i];
    }
    return out;
}

std::vector<std::string> splitAt(std::string_view text, char separator)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            out.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Case-maps many short pieces with one ICU call: the pieces are joined with "_", which never
// occurs in a word and is not case-ignorable, so no piece's mapping sees its neighbours (the
// Greek final sigma depends on context).
std::vector<std::string> mapEach(const std::vector<std::string>& pieces, bool toUpper)
{
    const auto joined = join(pieces, "_");
    return splitAt(toUpper ? text::toUpper(joined) : text::toLower(joined), '_');
}

// Title case needs words that end only at white space and line breaks, which none of ICU's
// built-in break iterators gives; a tiny rule set does, compiled once per thread.
icu::BreakIterator* whitespaceWordIterator()
{
    thread_local std::unique_ptr<icu::RuleBasedBreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        auto it = std::make_unique<icu::RuleBasedBreakIterator>(
            icu::UnicodeString(u"$Sep = [\\p{Zs}\\p{Zl}\\p{Zp}\\u0009-\\u000D\\u0085];"
                               u"$Sep+;"
                               u"[^$Sep]+;"),
            parseError, status);
        if (U_FAILURE(status))
            it.reset();
        return it;
    }();
    return iterator.get();
}

std::optional<std::string> titleCase(std::string_view text)
{
    icu::BreakIterator* iterator = whitespaceWordIterator();
    if (!iterator)
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    // Default break adjustment: the title letter is the first letter, digit or symbol of the word,
    // so "(hello" and "«hello»" become "(Hello" and "«Hello»".
    icu::CaseMap::utf8ToTitle("", 0, iterator,
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return out;
}

std::optional<std::string> camelCase(std::string_view text)
{
    const auto words = TextTransform::words(text);
    if (words.empty())
        return std::nullopt;
    std::vector<std::string> firsts;
    std::vector<std::string> rests;
    firsts.reserve(words.size());
    rests.reserve(words.size());
    for (std::size_t i = 1; i < words.size(); ++i) {
        const auto& w = words[i];
        std::size_t firstLength = 0;
        U8_FWD_1_UNSAFE(w.data(), firstLength);
        firsts.emplace_back(w.substr(0, firstLength));
        rests.emplace_back(w.substr(firstLength));
    }
    std::string out = text::toLower(words[0]);
    if (words.size() > 1) {
        const auto upperFirsts = mapEach(firsts, true);
        const auto lowerRests = mapEach(rests, false);
        for (std::size_t i = 0; i < firsts.size(); ++i) {
            out += upperFirsts[i];
            out += lowerRests[i];
        }
    }
    return out;
}

std::optional<std::string> joinedLowerWords(std::string_view text, char separator)
{
    const auto words = TextTransform::words(text);
    if (words.empty())
        return std::nullopt;
    // Lower-casing the joined text equals lower-casing each word: "_" and "-" are not
    // case-ignorable, so they cut the context of every contextual mapping.
    return text::toLower(join(words, std::string_view(&separator, 1)));
}

std::optional<std::string> singleLine(std::string_view text)
{
    if (!hasLineBreak(text))
        return std::nullopt;
    std::vector<std::string> kept;
    for (const auto& line : TextTransform::lines(text)) {
        auto trimmed = text::trim(line, text::CharSet::whitespace);
        if (!trimmed.empty())
            kept.push_back(std::move(trimmed));
    }
    return join(kept, " ");
}

std::optional<std::string> removeBlankLines(std::string_view text)
{
    auto lines = TextTransform::lines(text);
    if (lines.size() < 2)
        return std::nullopt;
    std::erase_if(lines,
        [](const std::string& l) { return text::trim(l, text::CharSet::whitespace).empty(); });
    return join(lines, "\n");
}

constexpr char hexDigits[] = "0123456789ABCDEF";

std::string urlEncode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t begin = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        const bool keep = c >= 0
            && (isAlphanumeric(static_cast<char32_t>(c)) || c == '-' || c == '.' || c == '_'
                || c == '~');
        if (keep) {
            out.append(text.data() + begin, static_cast<std::size_t>(i - begin));
            continue;
        }
        for (int32_t k = begin; k < i; ++k) {
            out += '%';
            out += hexDigits[s[k] >> 4];
            out += hexDigits[s[k] & 0x0F];
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> urlDecode(std::string_view text)
{
    if (text.find('%') == std::string_view::npos)
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!text::isValidUtf8(out))
        return std::nullopt;
    return out;
}

bool isBase64Letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
        || c == '/';
}

// A JSON text layout step: a line feed and two spaces per level.
void newLine(std::string& out, int depth)
{
    out += '\n';
    out.append(static_cast<std::size_t>(std::max(depth, 0)) * 2, ' ');
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::string_view TextTransform::rawValue() const
{
    return rawValues[m_case];
}

std::optional<TextTransform> TextTransform::fromRawValue(std::string_view raw)
{
    for (std::size_t i = 0; i < rawValues.size(); ++i) {
        if (rawValues[i] == raw)
            return allCases[i];
    }
    return std::nullopt;
}

std::string TextTransform::titleKey() const
{
    return std::string(titleKeys[m_case]);
}

std::vector<std::string> TextTransform::words(std::string_view text)
{
    std::vector<std::string> words;
    if (hasLineBreak(text))
        return words;
    std::string current;
    char32_t previous = 0;
    forEachCodePoint(text, [&](char32_t c, std::size_t begin, std::size_t end) {
        const bool camelBoundary
            = ((previous >= 'a' && previous <= 'z') || (previous >= '0' && previous <= '9'))
            && c >= 'A' && c <= 'Z';
        previous = c;
        if (camelBoundary || !isAlphanumeric(c)) {
            if (!current.empty())
                words.push_back(std::move(current));
            current.clear();
        }
        if (isAlphanumeric(c))
            current.append(text.substr(begin, end - begin));
    });
    if (!current.empty())
        words.push_back(std::move(current));
    return words;
}

std::vector<std::string> TextTransform::lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t lineStart = 0;
    bool afterCarriageReturn = false;
    forEachCodePoint(text, [&](char32_t c, std::size_t begin, std::size_t end) {
        if (c == '\n' && afterCarriageReturn) {
            // The second half of CR LF: the break was taken at the CR.
            lineStart = end;
            afterCarriageReturn = false;
            return;
        }
        afterCarriageReturn = c == '\r';
        if (isLineBreak(c)) {
            lines.emplace_back(text.substr(lineStart, begin - lineStart));
            lineStart = end;
        }
    });
    lines.emplace_back(text.substr(lineStart));
    return lines;
}

std::optional<std::string> TextTransform::decodeBase64(std::string_view text)
{
    auto trimmed = text::trim(text);
    if (trimmed.size() < 4)
        return std::nullopt;
    // ^[A-Za-z0-9+/]+={0,2}$
    std::size_t body = 0;
    while (body < trimmed.size() && isBase64Letter(trimmed[body]))
        ++body;
    if (body == 0 || trimmed.size() - body > 2
        || trimmed.find_first_not_of('=', body) != std::string::npos)
        return std::nullopt;
    while (trimmed.size() % 4 != 0)
        trimmed += '=';
    const auto bytes = base64::decode(trimmed);
    if (!bytes || bytes->empty())
        return std::nullopt;
    std::string decoded(bytes->begin(), bytes->end());
    if (!text::isValidUtf8(decoded))
        return std::nullopt;
    // Only UTF-8 lead bytes can be below 0x20, so a byte scan finds every control character.
    for (const char c : decoded) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            return std::nullopt;
    }
    return decoded;
}

bool TextTransform::isJSONContainer(std::string_view text)
{
    const auto trimmed = text::trim(text);
    if (trimmed.empty() || (trimmed.front() != '{' && trimmed.front() != '['))
        return false;
    // nlohmann's acceptor is a strict RFC 8259 grammar check: no comments (the flag below), no
    // trailing commas, no single quotes, no leading zeros, nothing after the value, valid UTF-8
    // and paired surrogate escapes. It parses without recursion (no depth limit) and does not
    // range-check numbers, which RFC 8259 leaves to implementations. Duplicate member names are
    // accepted: the RFC only says they SHOULD be unique, and the layout keeps them as written.
    return nlohmann::json::accept(trimmed, /*ignore_comments=*/false);
}

std::string TextTransform::formatJSON(std::string_view text, bool pretty)
{
    const auto trimmed = text::trim(text);
    std::string out;
    out.reserve(trimmed.size() + trimmed.size() / 2);
    bool inString = false;
    bool escaped = false;
    int depth = 0;
    // Byte-wise: every character that matters is ASCII, and UTF-8 continuation bytes never are.
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (inString) {
            out += c;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            out += c;
            inString = true;
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            break;
        case '{':
        case '[': {
            const char closing = c == '{' ? '}' : ']';
            std::size_t next = i + 1;
            while (next < trimmed.size() && isJsonSpace(trimmed[next]))
                ++next;
            if (next < trimmed.size() && trimmed[next] == closing) {
                out += c;
                out += closing;
                i = next;
                break;
            }
            out += c;
            if (pretty)
                newLine(out, ++depth);
            break;
        }
        case '}':
        case ']':
            if (pretty)
                newLine(out, --depth);
            out += c;
            break;
        case ',':
            out += c;
            if (pretty)
                newLine(out, depth);
            break;
        case ':':
            out += c;
            if (pretty)
                out += ' ';
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<std::string> TextTransform::transform(std::string_view text) const
{
    switch (m_case) {
    case upper:
        return text::toUpper(text);
    case lower:
        return text::toLower(text);
    case title:
        return titleCase(text);
    case snake:
        return joinedLowerWords(text, '_');
    case camel:
        return camelCase(text);
    case kebab:
        return joinedLowerWords(text, '-');
    case trim:
        return text::trim(text, text::CharSet::whitespaceAndNewlines);
    case singleLine:
        return wf::singleLine(text);
    case removeBlankLines:
        return wf::removeBlankLines(text);
    case urlEncode:
        return wf::urlEncode(text);
    case urlDecode:
        return wf::urlDecode(text);
    case base64Encode:
        return base64::encode(text);
    case base64Decode:
        return decodeBase64(text);
    case jsonPretty:
    case jsonMinify:
        if (!isJSONContainer(text))
            return std::nullopt;
        return formatJSON(text, m_case == jsonPretty);
    }
    return std::nullopt;
}

std::vector<TransformOption> TextTransform::options(std::string_view text)
{
    std::vector<TransformOption> offered;
    if (text.empty())
        return offered;
    for (const TextTransform t : allCases) {
        auto result = t.transform(text);
        if (result && *result != text)
            offered.push_back({ t, std::move(*result) });
    }
    return offered;
}

} // namespace wf
