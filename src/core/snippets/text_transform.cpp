#include "core/snippets/text_transform.h"

#include "core/base/ascii.h"
#include "core/base/base64.h"
#include "core/base/unicode_text.h"
#include "core/config/l10n.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unordered_map>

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

bool isAlphanumeric(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))
        != 0;
}

bool isAsciiAlphanumeric(unsigned char b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
}

// The code point at `i` (advanced past it); an ill-formed sequence reads as U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& i)
{
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto index = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(s, index, static_cast<int32_t>(text.size()), c);
    i = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

char32_t previousCodePoint(std::string_view text, std::size_t& i)
{
    const auto b = static_cast<unsigned char>(text[i - 1]);
    if (b < 0x80) {
        --i;
        return b;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto index = static_cast<int32_t>(i);
    UChar32 c;
    U8_PREV(s, 0, index, c);
    i = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool hasLineBreak(std::string_view text)
{
    // The line-break characters outside ASCII are U+0085 (C2 85) and U+2028/2029 (E2 80 A8/A9);
    // a byte scan is enough.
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

// `text` without horizontal white space (Zs and TAB) at either end.
std::string_view trimHorizontal(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!text::isMember(nextCodePoint(text, next), text::CharSet::whitespace))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t previous = end;
        if (!text::isMember(previousCodePoint(text, previous), text::CharSet::whitespace))
            break;
        end = previous;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> lineViews(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x80) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        const char32_t c = nextCodePoint(text, i);
        if (!text::isMember(c, text::CharSet::newlines))
            continue;
        lines.push_back(text.substr(lineStart, begin - lineStart));
        if (c == '\r' && i < text.size() && text[i] == '\n')
            ++i; // CR LF is one line break
        lineStart = i;
    }
    lines.push_back(text.substr(lineStart));
    return lines;
}

std::vector<std::string_view> wordViews(std::string_view text)
{
    std::vector<std::string_view> words;
    if (hasLineBreak(text))
        return words;
    std::size_t wordStart = std::string_view::npos;
    bool previousLowerOrDigit = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t begin = i;
        const auto b = static_cast<unsigned char>(text[i]);
        bool alphanumeric;
        if (b < 0x80) {
            alphanumeric = isAsciiAlphanumeric(b);
            ++i;
        } else {
            alphanumeric = isAlphanumeric(nextCodePoint(text, i));
        }
        // The identifier rule "([a-z0-9])([A-Z])" → "$1 $2" puts a word break here.
        const bool camelBreak = previousLowerOrDigit && b >= 'A' && b <= 'Z';
        previousLowerOrDigit = (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
        if (wordStart != std::string_view::npos && (!alphanumeric || camelBreak)) {
            words.push_back(text.substr(wordStart, begin - wordStart));
            wordStart = std::string_view::npos;
        }
        if (alphanumeric && wordStart == std::string_view::npos)
            wordStart = begin;
    }
    if (wordStart != std::string_view::npos)
        words.push_back(text.substr(wordStart));
    return words;
}

template <class Pieces> std::string join(const Pieces& pieces, std::string_view separator)
{
    std::size_t size = 0;
    for (const auto& p : pieces)
        size += p.size() + separator.size();
    std::string out;
    out.reserve(size);
    bool first = true;
    for (const auto& p : pieces) {
        if (!first)
            out += separator;
        first = false;
        out += p;
    }
    return out;
}

enum class Mapping { lower, upper, title };

// The full, locale-independent mapping of one code point, as UTF-8. Root case mapping is
// context-free for every code point but the capital sigma when lower-cased (Final_Sigma), so
// memoizing per code point is exact everywhere else. The table only grows with the distinct
// characters seen; it holds no text.
const std::string& mappedCodePoint(char32_t c, Mapping mapping)
{
    thread_local std::unordered_map<std::uint32_t, std::string> memo;
    const auto key = static_cast<std::uint32_t>(c) | (static_cast<std::uint32_t>(mapping) << 24);
    const auto found = memo.find(key);
    if (found != memo.end())
        return found->second;
    const std::string source = text::toUtf8(c);
    std::string mapped;
    icu::StringByteSink<std::string> sink(&mapped);
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece piece(source.data(), static_cast<int32_t>(source.size()));
    switch (mapping) {
    case Mapping::lower:
        icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
        break;
    case Mapping::upper:
        icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
        break;
    case Mapping::title:
        icu::CaseMap::utf8ToTitle("", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT,
            nullptr, piece, sink, nullptr, status);
        break;
    }
    if (U_FAILURE(status))
        mapped = source;
    return memo.emplace(key, std::move(mapped)).first->second;
}

bool hasCapitalSigma(std::string_view text)
{
    return text.find("\xCE\xA3") != std::string_view::npos;
}

// Appends `text` lower- or upper-cased with the full, locale-independent Unicode mapping.
void appendMapped(std::string& out, std::string_view text, Mapping mapping)
{
    if (mapping == Mapping::lower && hasCapitalSigma(text)) {
        // The one contextual mapping: let ICU see the whole text.
        icu::StringByteSink<std::string> sink(&out);
        UErrorCode status = U_ZERO_ERROR;
        icu::CaseMap::utf8ToLower("", 0,
            icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
            status);
        return;
    }
    const char low = mapping == Mapping::lower ? 'A' : 'a';
    const char high = mapping == Mapping::lower ? 'Z' : 'z';
    const int shift = mapping == Mapping::lower ? 'a' - 'A' : 'A' - 'a';
    for (std::size_t i = 0; i < text.size();) {
        // ASCII runs are mapped in place after one bulk append.
        std::size_t run = i;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80)
            ++run;
        if (run > i) {
            const std::size_t at = out.size();
            out.append(text.substr(i, run - i));
            for (std::size_t k = at; k < out.size(); ++k) {
                if (out[k] >= low && out[k] <= high)
                    out[k] = static_cast<char>(out[k] + shift);
            }
            i = run;
            continue;
        }
        out += mappedCodePoint(nextCodePoint(text, i), mapping);
    }
}

std::string mapCase(std::string_view text, Mapping mapping)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    appendMapped(out, text, mapping);
    return out;
}

// Where a word's title letter is: the first letter, digit, symbol or private-use character (as
// ICU adjusts title-casing), so "(hello" and "«hello»" become "(Hello" and "«Hello»".
bool isTitleStart(char32_t c)
{
    if (c < 0x80) {
        return isAsciiAlphanumeric(static_cast<unsigned char>(c)) || c == '$' || c == '+'
            || c == '<' || c == '=' || c == '>' || c == '^' || c == '`' || c == '|' || c == '~';
    }
    return (U_GET_GC_MASK(static_cast<UChar32>(c))
               & (U_GC_L_MASK | U_GC_N_MASK | U_GC_S_MASK | U_GC_CO_MASK))
        != 0;
}

// Title case of one word (a run without white space or line breaks): what comes before the title
// letter stays, the title letter gets its title-case form, the rest is lower-cased.
void appendTitleWord(std::string& out, std::string_view word)
{
    for (std::size_t i = 0; i < word.size();) {
        const std::size_t begin = i;
        const char32_t c = nextCodePoint(word, i);
        if (!isTitleStart(c)) {
            out.append(word.substr(begin, i - begin));
            continue;
        }
        out += mappedCodePoint(c, Mapping::title);
        const auto rest = word.substr(i);
        if (hasCapitalSigma(rest)) {
            // A final sigma depends on the letters before it, the title letter included.
            const std::string lowered = mapCase(word.substr(begin), Mapping::lower);
            out.append(lowered, mappedCodePoint(c, Mapping::lower).size());
        } else {
            appendMapped(out, rest, Mapping::lower);
        }
        return;
    }
}

bool isSeparator(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return text::isMember(c, text::CharSet::whitespaceAndNewlines);
}

// Words end only at white space and line breaks; punctuation inside a word does not start a new
// one ("don't" → "Don't", "déjà-vu" → "Déjà-vu"). Casing never looks across white space, so
// each word can be mapped on its own.
std::string titleCase(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t wordStart = i;
        while (wordStart < text.size()) {
            std::size_t next = wordStart;
            if (!isSeparator(nextCodePoint(text, next)))
                break;
            wordStart = next;
        }
        out.append(text.substr(i, wordStart - i)); // separators stay as they are
        std::size_t wordEnd = wordStart;
        while (wordEnd < text.size()) {
            std::size_t next = wordEnd;
            if (isSeparator(nextCodePoint(text, next)))
                break;
            wordEnd = next;
        }
        appendTitleWord(out, text.substr(wordStart, wordEnd - wordStart));
        i = wordEnd;
    }
    return out;
}

// Work shared by the conversions of one `options` call (nothing is kept between calls).
struct Scratch {
    std::optional<std::vector<std::string_view>> words;
    std::optional<std::optional<std::string>> snake;
    std::optional<bool> json;

    const std::vector<std::string_view>& wordsOf(std::string_view text)
    {
        if (!words)
            words = wordViews(text);
        return *words;
    }
    bool isJSON(std::string_view text)
    {
        if (!json)
            json = TextTransform::isJSONContainer(text);
        return *json;
    }
};

std::optional<std::string> snakeCase(std::string_view text, Scratch& scratch)
{
    if (!scratch.snake) {
        const auto& words = scratch.wordsOf(text);
        // Lower-casing the joined text equals lower-casing each word: "_" is not case-ignorable,
        // so it cuts the context of every contextual mapping (the Greek final sigma).
        scratch.snake = words.empty() ? std::nullopt
                                      : std::optional(mapCase(join(words, "_"), Mapping::lower));
    }
    return *scratch.snake;
}

std::optional<std::string> kebabCase(std::string_view text, Scratch& scratch)
{
    auto result = snakeCase(text, scratch);
    if (result)
        std::replace(result->begin(), result->end(), '_', '-'); // no word holds a "_"
    return result;
}

std::optional<std::string> camelCase(std::string_view text, Scratch& scratch)
{
    const auto& words = scratch.wordsOf(text);
    if (words.empty())
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    appendMapped(out, words[0], Mapping::lower);
    for (std::size_t k = 1; k < words.size(); ++k) {
        // The first character upper-cased and the rest lower-cased, each on its own.
        std::size_t firstLength = 0;
        const char32_t first = nextCodePoint(words[k], firstLength);
        if (first >= 'a' && first <= 'z')
            out += static_cast<char>(first - 'a' + 'A');
        else if (first < 0x80)
            out += static_cast<char>(first);
        else
            out += mappedCodePoint(first, Mapping::upper);
        appendMapped(out, words[k].substr(firstLength), Mapping::lower);
    }
    return out;
}

std::optional<std::string> singleLine(std::string_view text)
{
    if (!hasLineBreak(text))
        return std::nullopt;
    std::vector<std::string_view> kept;
    for (const auto line : lineViews(text)) {
        const auto trimmed = trimHorizontal(line);
        if (!trimmed.empty())
            kept.push_back(trimmed);
    }
    return join(kept, " ");
}

std::optional<std::string> removeBlankLines(std::string_view text)
{
    auto lines = lineViews(text);
    if (lines.size() < 2)
        return std::nullopt;
    std::erase_if(lines, [](std::string_view l) { return trimHorizontal(l).empty(); });
    return join(lines, "\n");
}

constexpr char hexDigits[] = "0123456789ABCDEF";

bool isUnreservedAscii(unsigned char b)
{
    return isAsciiAlphanumeric(b) || b == '-' || b == '.' || b == '_' || b == '~';
}

std::string urlEncode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    const auto encode = [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const auto b = static_cast<unsigned char>(text[k]);
            const char escape[3] = { '%', hexDigits[b >> 4], hexDigits[b & 0x0F] };
            out.append(escape, 3);
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t run = i;
        while (run < text.size() && isUnreservedAscii(static_cast<unsigned char>(text[run])))
            ++run;
        if (run > i) {
            out.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        const std::size_t begin = i;
        // Letters, marks and numbers of every script stay as they are.
        const char32_t c = nextCodePoint(text, i);
        if (c >= 0x80 && isAlphanumeric(c))
            out.append(text.substr(begin, i - begin));
        else
            encode(begin, i);
    }
    return out;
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
        const int high = ascii::hexDigitValue(text[i + 1]);
        const int low = ascii::hexDigitValue(text[i + 2]);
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

// The indented layout of deeply nested JSON grows with the square of the depth (64 KiB of "["
// would be a gigabyte of spaces): it is offered only while it stays within this. Ordinary JSON
// grows a few times at most.
std::size_t maxPrettyBytes(std::size_t textBytes)
{
    return 8 * textBytes + (std::size_t { 1 } << 20);
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::optional<std::string> compute(TextTransform::Case c, std::string_view text, Scratch& scratch)
{
    switch (c) {
    case TextTransform::upper:
        return mapCase(text, Mapping::upper);
    case TextTransform::lower:
        return mapCase(text, Mapping::lower);
    case TextTransform::title:
        return titleCase(text);
    case TextTransform::snake:
        return snakeCase(text, scratch);
    case TextTransform::camel:
        return camelCase(text, scratch);
    case TextTransform::kebab:
        return kebabCase(text, scratch);
    case TextTransform::trim:
        return text::trim(text, text::CharSet::whitespaceAndNewlines);
    case TextTransform::singleLine:
        return singleLine(text);
    case TextTransform::removeBlankLines:
        return removeBlankLines(text);
    case TextTransform::urlEncode:
        return urlEncode(text);
    case TextTransform::urlDecode:
        return urlDecode(text);
    case TextTransform::base64Encode:
        return base64::encode(text);
    case TextTransform::base64Decode:
        return TextTransform::decodeBase64(text);
    case TextTransform::jsonPretty:
    case TextTransform::jsonMinify:
        if (!scratch.isJSON(text))
            return std::nullopt;
        return c == TextTransform::jsonPretty
            ? TextTransform::formatJSON(text, true, maxPrettyBytes(text.size()))
            : TextTransform::formatJSON(text, false);
    }
    return std::nullopt;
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
    const auto views = wordViews(text);
    return { views.begin(), views.end() };
}

std::vector<std::string> TextTransform::lines(std::string_view text)
{
    const auto views = lineViews(text);
    return { views.begin(), views.end() };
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
    // nlohmann's lexer reads a NUL byte as the end of the input, so "[1]\0anything" would pass.
    // JSON has no raw NUL anywhere (in strings it must be escaped).
    if (trimmed.find('\0') != std::string_view::npos)
        return false;
    // nlohmann's acceptor is a strict RFC 8259 grammar check: no comments (the flag below), no
    // trailing commas, no single quotes, no leading zeros, nothing after the value, valid UTF-8
    // and paired surrogate escapes. It parses without recursion (no depth limit) and does not
    // range-check numbers, which RFC 8259 leaves to implementations. Duplicate member names are
    // accepted: the RFC only says they SHOULD be unique, and the layout keeps them as written.
    return nlohmann::json::accept(trimmed, /*ignore_comments=*/false);
}

std::optional<std::string> TextTransform::formatJSON(
    std::string_view text, bool pretty, std::size_t maxBytes)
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
            if (!escaped && c != '\\' && c != '"') {
                // Copy the plain run of the string at once.
                const std::size_t end = std::min(trimmed.find_first_of("\\\"", i), trimmed.size());
                out.append(trimmed, i, end - i);
                i = end - 1;
                continue;
            }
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
        if (out.size() > maxBytes)
            return std::nullopt;
    }
    if (out.size() > maxBytes)
        return std::nullopt;
    return out;
}

std::optional<std::string> TextTransform::transform(std::string_view text) const
{
    Scratch scratch;
    return compute(m_case, text, scratch);
}

std::vector<TransformOption> TextTransform::options(std::string_view text)
{
    std::vector<TransformOption> offered;
    if (text.empty())
        return offered;
    Scratch scratch;
    for (const TextTransform t : allCases) {
        auto result = compute(t, text, scratch);
        if (result && *result != text)
            offered.push_back({ t, std::move(*result) });
    }
    return offered;
}

} // namespace wf
