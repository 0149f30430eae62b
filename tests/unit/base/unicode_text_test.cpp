#include "core/base/unicode_text.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace wf::text {
namespace {

TEST(UnicodeText, CountsGraphemeClustersNotCodePoints)
{
    // family emoji (ZWJ sequence), flag, e + combining acute, Hangul syllable
    const std::string family
        = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string flag = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";
    const std::string eAcute = "e\xCC\x81";
    const std::string text = family + flag + eAcute + "x";
    EXPECT_EQ(graphemeCount(text), 4u);
    EXPECT_EQ(graphemePrefix(text, 2), family + flag);
    EXPECT_EQ(graphemeSuffix(text, 2), eAcute + "x");
    EXPECT_EQ(graphemePrefix(text, 99), text);
    EXPECT_EQ(graphemeSuffix(text, 0), "");
    EXPECT_EQ(graphemeCount(""), 0u);
    EXPECT_EQ(graphemes(text).size(), 4u);
}

// The bounded queries against the full segmentation, at every count around each text's length:
// they must agree wherever they stop.
TEST(UnicodeText, BoundedClusterQueriesAgreeWithFullSegmentation)
{
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"; // two regional indicators
    const std::string kiss = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D"
                             "\xF0\x9F\x92\x8B\xE2\x80\x8D\xF0\x9F\x91\xA8";
    const std::string inputs[] = {
        "", "a", "abc\r\ndef\r\n",
        "\n\xCC\x81x\xCC\x81\xCC\x82", // combining marks after a line feed and a letter
        flag + flag + "\xF0\x9F\x87\xAB" + flag, // an odd indicator shifts the pairs after it
        kiss + kiss + "z",
        "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8\xEA\xB0\x80", // Hangul jamo L V T, then 가
        "\xD8\x80"
        "1\xD8\x80\n", // ARABIC NUMBER SIGN prepends to what follows, not to LF
        "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xBF", // Devanagari with a vowel sign
        "ab\xE2\x82\n\xF0\x9F", // ill-formed bytes
    };
    for (const std::string& text : inputs) {
        const auto clusters = graphemes(text);
        const std::size_t n = clusters.size();
        EXPECT_EQ(graphemeCount(text), n) << text;
        for (std::size_t count = 0; count <= n + 2; ++count) {
            std::string head;
            std::string tail;
            for (std::size_t i = 0; i < std::min(count, n); ++i) {
                head += clusters[i];
                tail = clusters[n - 1 - i] + tail;
            }
            EXPECT_EQ(graphemePrefixView(text, count), head) << text << " " << count;
            EXPECT_EQ(graphemePrefix(text, count), head) << text << " " << count;
            EXPECT_EQ(graphemeSuffix(text, count), tail) << text << " " << count;
            EXPECT_EQ(hasMoreGraphemesThan(text, count), n > count) << text << " " << count;
        }
    }
}

TEST(UnicodeText, FirstNonEmptyLineIsTheFirstNonEmptyPiece)
{
    const std::string inputs[] = {
        "", "one line", "\n\r\n\x0B\x0C  second\nthird",
        "\xC2\x85\xE2\x80\xA8\xE2\x80\xA9x\xE2\x80\xA9y", // NEL, LINE and PARAGRAPH SEPARATOR
        "\n\n\n",
        "a\xE2\x80\xAA"
        "b\xC2\x86"
        "c", // near misses of the separators
        "\xE2\n\xC2\x85\xE2\x80\xE2\x80\xA8z", // ill-formed sequences cut short by newlines
        "\xF0\x9F\xC2\x85rest",
        "tail\xE2\x80", // a separator's first bytes at the very end
    };
    std::vector<std::string> texts(std::begin(inputs), std::end(inputs));
    // Long texts are scanned in blocks: every newline character at every offset around the
    // first block edges, after a line and after empty lines.
    for (const std::string separator : { "\n", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9" }) {
        for (std::size_t k = 1; k < 140; ++k) {
            texts.push_back(std::string(k, 'x') + separator + "rest");
            std::string emptyLines;
            while (emptyLines.size() < k)
                emptyLines += separator;
            texts.push_back(emptyLines + std::string(k, 'y') + separator + "rest");
        }
    }
    for (const std::string& text : texts) {
        std::string expected;
        for (const std::string& piece : splitAtNewlines(text)) {
            if (!piece.empty()) {
                expected = piece;
                break;
            }
        }
        const std::string_view line = firstNonEmptyLine(text);
        EXPECT_EQ(line, expected) << text;
        // A view into the text itself, not a copy.
        if (!line.empty()) {
            EXPECT_GE(line.data(), text.data());
            EXPECT_LE(line.data() + line.size(), text.data() + text.size());
        }
    }
}

TEST(UnicodeText, TrimmingSetsDifferOnLineBreaks)
{
    // U+3000 ideographic space is Zs; U+2028 is a line separator
    const std::string text = "\xE3\x80\x80\t a b \n\xE2\x80\xA8";
    EXPECT_EQ(trim(text, CharSet::whitespaceAndNewlines), "a b");
    EXPECT_EQ(trim(text, CharSet::whitespace), "a b \n\xE2\x80\xA8");
    EXPECT_EQ(trim("   "), "");
}

TEST(UnicodeText, SplitsAtEveryNewlineCharacter)
{
    const auto pieces = splitAtNewlines("a\r\nb\xC2\x85"
                                        "c");
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0], "a");
    EXPECT_EQ(pieces[1], "");
    EXPECT_EQ(pieces[2], "b");
    EXPECT_EQ(pieces[3], "c");
}

TEST(UnicodeText, FullCaseMappingAndFolding)
{
    EXPECT_EQ(toUpper("stra\xC3\x9F"
                      "e"),
        "STRASSE");
    EXPECT_EQ(toLower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(containsIgnoringCase("Caf\xC3\xA9 au LAIT", "CAF\xC3\x89", "en_US"));
    EXPECT_FALSE(containsIgnoringCase("Caf\xC3\xA9", "cafe", "en_US")); // accents count
    EXPECT_TRUE(containsIgnoringCase("Cafe\xCC\x81", "caf\xC3\xA9", "en_US")); // NFC
    EXPECT_TRUE(containsIgnoringCase("anything", "", "en_US"));
}

TEST(UnicodeText, LocalizedStandardOrderIsNumericAndCaseInsensitive)
{
    EXPECT_LT(compareLocalizedStandard("item 2", "Item 10", "en_US"), 0);
    EXPECT_EQ(compareLocalizedStandard("abc", "ABC", "en_US"), 0);
    EXPECT_LT(compareLocalizedStandard("e", "\xC3\xA9", "en_US"), 0);
}

TEST(UnicodeText, Utf8Validation)
{
    EXPECT_TRUE(isValidUtf8("h\xC3\xA9llo"));
    EXPECT_FALSE(isValidUtf8("\xC3"));
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")); // surrogate
    EXPECT_EQ(sanitizeUtf8("a\xFF"
                           "b"),
        "a\xEF\xBF\xBD"
        "b");
}

} // namespace
} // namespace wf::text
