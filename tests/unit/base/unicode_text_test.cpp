#include "core/base/unicode_text.h"

#include <gtest/gtest.h>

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
