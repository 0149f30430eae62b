#pragma once

// Unicode rules used across the subsystems, in one place and over ICU. Every function takes and
// returns UTF-8; input that is not valid UTF-8 is read with each bad byte as U+FFFD (callers that
// must reject it check `isValidUtf8` first). All functions are pure and safe on any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wf::text {

// Named character sets, as the design uses them.
enum class CharSet {
    // General category Zs plus TAB (U+0009).
    whitespace,
    // Every Z* category, U+000A…U+000D and U+0085.
    whitespaceAndNewlines,
    // U+000A…U+000D, U+0085, U+2028, U+2029.
    newlines,
};

bool isValidUtf8(std::string_view utf8);
// `utf8` with every ill-formed sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view utf8);

std::u32string toUtf32(std::string_view utf8);
std::string toUtf8(std::u32string_view utf32);
std::string toUtf8(char32_t codePoint);

bool isMember(char32_t codePoint, CharSet set);
// Removes the set's characters from both ends.
std::string trim(std::string_view utf8, CharSet set = CharSet::whitespaceAndNewlines);
// The same as a view into `utf8`, without copying (for texts that may be megabytes long).
std::string_view trimmedView(std::string_view utf8, CharSet set = CharSet::whitespaceAndNewlines);
// Splits at every character of `newlines`, each character a break of its own (CR LF gives an
// empty piece between them). Empty pieces are kept.
std::vector<std::string> splitAtNewlines(std::string_view utf8);
// The first non-empty piece `splitAtNewlines` would give, as a view into `utf8`, or an empty view
// when every piece is empty. Reads no further than the end of that piece.
std::string_view firstNonEmptyLine(std::string_view utf8);

// Extended grapheme clusters (what a reader counts as characters).
std::size_t graphemeCount(std::string_view utf8);
// The first / last `count` grapheme clusters (the whole text when it has fewer).
std::string graphemePrefix(std::string_view utf8, std::size_t count);
std::string graphemeSuffix(std::string_view utf8, std::size_t count);
// The first `count` grapheme clusters as a view into `utf8` (all of it when it has fewer). Reads
// no further than the end of cluster `count`, so its cost does not grow with the rest of a long
// text.
std::string_view graphemePrefixView(std::string_view utf8, std::size_t count);
// True when `utf8` has more than `count` grapheme clusters; segments no more than `count` + 1.
bool hasMoreGraphemesThan(std::string_view utf8, std::size_t count);
// Every grapheme cluster, in order.
std::vector<std::string> graphemes(std::string_view utf8);

// Full case mapping (one character may become several), in `locale` ("" = root, no
// language-specific rules).
std::string toUpper(std::string_view utf8, const std::string& locale = "");
std::string toLower(std::string_view utf8, const std::string& locale = "");
// Full case folding followed by NFC, for case-insensitive comparison that keeps accents
// significant. With a Turkic `locale` ("tr", "az") dotted and dotless i fold as those languages do.
std::string foldCase(std::string_view utf8, const std::string& locale = "");

// The user's locale for collation and case rules (from LC_ALL, LC_COLLATE, LANG via ICU's
// default), as an ICU locale id such as "de_DE".
std::string currentLocale();

// True when `needle` occurs in `haystack` ignoring case under `locale`, accents significant,
// as one substring (spaces included). An empty needle is contained in every text.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle,
    const std::string& locale = currentLocale());

// The order a file browser uses: case-insensitive, accents significant, digit runs compared
// by numeric value, locale-aware. Returns <0, 0 or >0.
int compareLocalizedStandard(
    std::string_view a, std::string_view b, const std::string& locale = currentLocale());

} // namespace wf::text
