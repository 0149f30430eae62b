#include "core/base/unicode_text.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace wf::text {

namespace {

// BreakIterator creation loads rule data; keep one per thread and only reset its text.
icu::BreakIterator& characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return it;
    }();
    return *iterator;
}

// A character break iterator over `utf8` for the duration of one call. ICU reads a UTF-8 UText
// in small chunks and segments on demand, so walking the first boundaries of a long text costs
// only those boundaries.
class GraphemeWalk {
public:
    explicit GraphemeWalk(std::string_view utf8)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
        if (U_FAILURE(status)) {
            utext_close(m_text);
            m_text = nullptr;
            return;
        }
        characterIterator().setText(m_text, status);
        if (U_FAILURE(status)) {
            utext_close(m_text);
            m_text = nullptr;
        }
    }
    ~GraphemeWalk() { utext_close(m_text); }
    GraphemeWalk(const GraphemeWalk&) = delete;
    GraphemeWalk& operator=(const GraphemeWalk&) = delete;

    // False when ICU could not open the text; the callers then treat it as one cluster.
    bool ok() const { return m_text != nullptr; }
    icu::BreakIterator& iterator() const { return characterIterator(); }

private:
    UText* m_text = nullptr;
};

// Byte offsets of every grapheme boundary of valid UTF-8, the first (0) and last included.
std::vector<std::size_t> graphemeBoundaries(std::string_view utf8)
{
    std::vector<std::size_t> result;
    GraphemeWalk walk(utf8);
    if (!walk.ok())
        return { 0, utf8.size() };
    auto& it = walk.iterator();
    for (int32_t pos = it.first(); pos != icu::BreakIterator::DONE; pos = it.next())
        result.push_back(static_cast<std::size_t>(pos));
    if (result.empty() || result.back() != utf8.size())
        result.push_back(utf8.size());
    return result;
}

icu::UnicodeString toUnicode(std::string_view utf8)
{
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string fromUnicode(const icu::UnicodeString& s)
{
    std::string out;
    s.toUTF8String(out);
    return out;
}

bool isTurkic(const std::string& locale)
{
    const std::string lang = icu::Locale(locale.c_str()).getLanguage();
    return lang == "tr" || lang == "az";
}

} // namespace

bool isValidUtf8(std::string_view utf8)
{
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    if (utf8.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view utf8)
{
    if (isValidUtf8(utf8))
        return std::string(utf8);
    return toUtf8(toUtf32(utf8));
}

std::u32string toUtf32(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int64_t length = static_cast<int64_t>(utf8.size());
    for (int64_t i = 0; i < length;) {
        // U8_NEXT works on int32 offsets; walk in windows to stay correct beyond 2 GiB.
        const int32_t window = static_cast<int32_t>(std::min<int64_t>(length - i, 1 << 30));
        int32_t j = 0;
        while (j < window) {
            UChar32 c;
            U8_NEXT(s + i, j, window, c);
            out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
            if (window < length - i && j > window - 4)
                break; // do not split a sequence at the window edge
        }
        i += j;
    }
    return out;
}

std::string toUtf8(std::u32string_view utf32)
{
    std::string out;
    out.reserve(utf32.size());
    for (char32_t c : utf32)
        out += toUtf8(c);
    return out;
}

std::string toUtf8(char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    char buffer[4];
    int32_t n = 0;
    [[maybe_unused]] UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), n, 4, static_cast<UChar32>(c), error);
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool isMember(char32_t c, CharSet set)
{
    const bool newline = (c >= 0x0A && c <= 0x0D) || c == 0x85;
    switch (set) {
    case CharSet::whitespace:
        return c == 0x09 || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
    case CharSet::whitespaceAndNewlines: {
        const auto type = u_charType(static_cast<UChar32>(c));
        return newline || c == 0x09 || type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR
            || type == U_PARAGRAPH_SEPARATOR;
    }
    case CharSet::newlines:
        return newline || c == 0x2028 || c == 0x2029;
    }
    return false;
}

std::string_view trimmedView(std::string_view utf8, CharSet set)
{
    // ICU's UTF-8 macros index with 32 bits; no text handled here comes near 2 GiB.
    if (utf8.size() > static_cast<std::size_t>(INT32_MAX))
        return utf8;
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isMember(static_cast<char32_t>(c), set))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s, start, prev, c);
        if (c < 0 || !isMember(static_cast<char32_t>(c), set))
            break;
        end = prev;
    }
    return utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string trim(std::string_view utf8, CharSet set)
{
    return std::string(trimmedView(utf8, set));
}

std::vector<std::string> splitAtNewlines(std::string_view utf8)
{
    std::vector<std::string> pieces;
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    int32_t pieceStart = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && isMember(static_cast<char32_t>(c), CharSet::newlines)) {
            pieces.emplace_back(utf8.substr(
                static_cast<std::size_t>(pieceStart), static_cast<std::size_t>(at - pieceStart)));
            pieceStart = i;
        }
    }
    pieces.emplace_back(utf8.substr(static_cast<std::size_t>(pieceStart)));
    return pieces;
}

std::string_view firstNonEmptyLine(std::string_view utf8)
{
    // Byte patterns instead of decoding: in UTF-8 (even ill-formed, read as splitAtNewlines reads
    // it) a newline character is one of these byte sequences and every such sequence is one,
    // since none of their bytes can continue a sequence begun before them. Blocks holding none of
    // their first bytes are skipped whole, a test the compiler can vectorise, so a one-line text
    // of megabytes is crossed in a few milliseconds.
    constexpr std::size_t kBlock = 64;
    const auto mayHoldNewline = [](const unsigned char* block) {
        unsigned found = 0;
        for (std::size_t j = 0; j < kBlock; ++j) {
            const unsigned char b = block[j];
            found |= static_cast<unsigned>(static_cast<unsigned char>(b - 0x0A) < 4) | (b == 0xC2)
                | (b == 0xE2);
        }
        return found != 0;
    };
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t lineStart = 0;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t blockEnd = std::min(n, i + kBlock);
        if (blockEnd - i == kBlock && !mayHoldNewline(s + i)) {
            i = blockEnd;
            continue;
        }
        while (i < blockEnd) {
            const unsigned char b = s[i];
            std::size_t newline = 0; // length of the newline character at i
            if (b >= 0x0A && b <= 0x0D)
                newline = 1;
            else if (b == 0xC2 && i + 1 < n && s[i + 1] == 0x85)
                newline = 2; // U+0085
            else if (b == 0xE2 && i + 2 < n && s[i + 1] == 0x80
                && (s[i + 2] == 0xA8 || s[i + 2] == 0xA9))
                newline = 3; // U+2028, U+2029
            if (newline == 0) {
                ++i;
                continue;
            }
            if (i > lineStart)
                return utf8.substr(lineStart, i - lineStart);
            i += newline;
            lineStart = i;
        }
    }
    return utf8.substr(lineStart);
}

std::size_t graphemeCount(std::string_view utf8)
{
    if (utf8.empty())
        return 0;
    GraphemeWalk walk(utf8);
    if (!walk.ok())
        return 1;
    // The boundaries are counted, never stored: a vector of them would take eight bytes per
    // character of a text that may be megabytes long.
    auto& it = walk.iterator();
    std::size_t count = 0;
    int32_t last = it.first();
    for (int32_t pos = it.next(); pos != icu::BreakIterator::DONE; pos = it.next()) {
        ++count;
        last = pos;
    }
    if (static_cast<std::size_t>(last) != utf8.size())
        ++count;
    return count;
}

std::string_view graphemePrefixView(std::string_view utf8, std::size_t count)
{
    if (count == 0 || utf8.empty())
        return {};
    // A cluster takes at least one byte.
    if (count >= utf8.size())
        return utf8;
    GraphemeWalk walk(utf8);
    if (!walk.ok())
        return utf8;
    auto& it = walk.iterator();
    int32_t pos = it.first();
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t next = it.next();
        if (next == icu::BreakIterator::DONE)
            return utf8;
        pos = next;
    }
    return utf8.substr(0, static_cast<std::size_t>(pos));
}

bool hasMoreGraphemesThan(std::string_view utf8, std::size_t count)
{
    return graphemePrefixView(utf8, count).size() < utf8.size();
}

std::string graphemePrefix(std::string_view utf8, std::size_t count)
{
    return std::string(graphemePrefixView(utf8, count));
}

std::string graphemeSuffix(std::string_view utf8, std::size_t count)
{
    if (count == 0 || utf8.empty())
        return {};
    GraphemeWalk walk(utf8);
    if (!walk.ok())
        return std::string(utf8);
    // Backwards from the end: ICU backs up only as far as the rules need (a run of regional
    // indicators at most), so the last clusters of a long text cost no more than a short one's.
    auto& it = walk.iterator();
    int32_t pos = it.last();
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t prev = it.previous();
        if (prev == icu::BreakIterator::DONE) {
            pos = 0;
            break;
        }
        pos = prev;
    }
    return std::string(utf8.substr(static_cast<std::size_t>(pos)));
}

std::vector<std::string> graphemes(std::string_view utf8)
{
    std::vector<std::string> out;
    if (utf8.empty())
        return out;
    const auto bounds = graphemeBoundaries(utf8);
    out.reserve(bounds.size() - 1);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
        out.emplace_back(utf8.substr(bounds[i], bounds[i + 1] - bounds[i]));
    return out;
}

std::string toUpper(std::string_view utf8, const std::string& locale)
{
    return fromUnicode(toUnicode(utf8).toUpper(icu::Locale(locale.c_str())));
}

std::string toLower(std::string_view utf8, const std::string& locale)
{
    return fromUnicode(toUnicode(utf8).toLower(icu::Locale(locale.c_str())));
}

std::string foldCase(std::string_view utf8, const std::string& locale)
{
    auto folded = toUnicode(utf8).foldCase(
        isTurkic(locale) ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        auto normalized = nfc->normalize(folded, status);
        if (U_SUCCESS(status))
            return fromUnicode(normalized);
    }
    return fromUnicode(folded);
}

bool containsIgnoringCase(
    std::string_view haystack, std::string_view needle, const std::string& locale)
{
    if (needle.empty())
        return true;
    return foldCase(haystack, locale).find(foldCase(needle, locale)) != std::string::npos;
}

std::string currentLocale()
{
    return icu::Locale::getDefault().getName();
}

int compareLocalizedStandard(std::string_view a, std::string_view b, const std::string& locale)
{
    // Collators are costly to open and not meant to be shared across threads.
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>> collators;
    auto& collator = collators[locale];
    if (!collator) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
        if (U_FAILURE(status) || !collator) {
            collator.reset();
            return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
        }
        collator->setStrength(icu::Collator::SECONDARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto r = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

} // namespace wf::text
