/*
 * Checks the text transformations: letter case and identifier styles, white space, URL and Base64
 * coding, and JSON layout. A single transformation returns an optional string, where nullopt means
 * that it does not apply to the input, while options() collects the results that differ from the
 * input. Tables of Case rows feed one parameterised test through transform(). The remaining tests
 * look at what options() offers, how text is split into words and lines, and how nested JSON is
 * laid out.
 */
#include "core/snippets/text_transform.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace wf {
namespace {

using T = TextTransform;

// Turns the options into plain pairs, which can be compared as a whole with ==. Their order is
// kept and so is part of the comparison.
std::vector<std::pair<TextTransform, std::string>> offered(std::string_view text)
{
    std::vector<std::pair<TextTransform, std::string>> out;
    for (auto& option : TextTransform::options(text))
        out.emplace_back(option.transform, option.result);
    return out;
}

TEST(TextTransform, RawValuesTitleKeysAndOrder)
{
    std::unordered_set<TextTransform> seen;
    for (std::size_t i = 0; i < T::allCases.size(); ++i) {
        const TextTransform t = T::allCases[i];
        // The position in allCases must equal the enum value, so a new transformation has to go
        // into the same place in both.
        EXPECT_EQ(static_cast<std::size_t>(static_cast<T::Case>(t)), i);
        EXPECT_EQ(T::fromRawValue(t.rawValue()), t);
        EXPECT_EQ(t.titleKey(), "transform." + std::string(t.rawValue()));
        seen.insert(t);
    }
    // Each value equals its index, so 15 distinct values also mean 15 entries. Adding a
    // transformation means raising this number.
    EXPECT_EQ(seen.size(), 15u);
    EXPECT_EQ(TextTransform(T::removeBlankLines).rawValue(), "removeBlankLines");
    EXPECT_EQ(TextTransform(T::jsonPretty).titleKey(), "transform.jsonPretty");
    EXPECT_EQ(T::fromRawValue("Snake"), std::nullopt);
    EXPECT_EQ(T::fromRawValue(""), std::nullopt);
}

TEST(TextTransform, EmptyTextIsOfferedNothing)
{
    // Base64 encoding does accept an empty text, but it gives "" again, which is no change.
    EXPECT_TRUE(T::options("").empty());
}

TEST(TextTransform, OffersOnlyResultsThatChangeTheText)
{
    // Lower case is missing because it would give "hello world" again, and Base64 decoding because
    // the text has a space inside.
    const std::vector<std::pair<TextTransform, std::string>> expected = {
        { T::upper, "HELLO WORLD" },
        { T::title, "Hello World" },
        { T::snake, "hello_world" },
        { T::camel, "helloWorld" },
        { T::kebab, "hello-world" },
        { T::urlEncode, "hello%20world" },
        { T::base64Encode, "aGVsbG8gd29ybGQ=" },
    };
    EXPECT_EQ(offered("hello world"), expected);

    const auto fooBar = offered("fooBarBaz");
    const auto has = [&](TextTransform t) {
        for (auto& [transform, _] : fooBar)
            if (transform == t)
                return true;
        return false;
    };
    EXPECT_FALSE(has(T::camel)); // gives "fooBarBaz" again
    EXPECT_TRUE(has(T::snake));

    // CR LF becomes LF: a different text, so it is offered although no line was removed.
    const auto crlf = offered("a\r\nb");
    EXPECT_NE(std::find(crlf.begin(), crlf.end(),
                  std::pair<TextTransform, std::string>(T::removeBlankLines, "a\nb")),
        crlf.end());
}

// nullopt and "" are different answers. Making "\n \t\n" a single line applies and leaves "",
// while "one line" has no break to remove and gives nullopt.
struct Case {
    TextTransform transform;
    std::string input;
    std::optional<std::string> expected;
};

// GoogleTest finds this by the namespace of Case, so the two must stay together. Without it, a
// failing row would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.transform.rawValue() << "(\"" << c.input << "\")";
}

class TransformCases : public ::testing::TestWithParam<Case> { };

TEST_P(TransformCases, GivesExpectedResult)
{
    const auto& c = GetParam();
    // Calls transform() directly, so a result equal to the input can be seen too. Pretty-printing
    // "{}" gives "{}" here, which options() would leave out.
    EXPECT_EQ(c.transform.transform(c.input), c.expected);
}

// A mapping may change the length, as ß becomes SS. Title case has forms of its own, so ǆ becomes
// ǅ and ß becomes Ss. A sigma turns into ς only at the end of a word and after another letter: in
// "ΑΣ ΣΑ Σ" the first one does, while the one that starts a word and the one standing alone become
// σ.
INSTANTIATE_TEST_SUITE_P(CaseMapping, TransformCases,
    ::testing::Values(Case { T::upper, "straße", "STRASSE" }, Case { T::lower, "ÉTÉ İ", "été i̇" },
        Case { T::title, "fooBar baz", "Foobar Baz" },
        Case { T::title, "hello\tWORLD\nnew line", "Hello\tWorld\nNew Line" },
        Case { T::title, "don't (stop) «now»", "Don't (Stop) «Now»" },
        Case { T::title, "ǆungla ßig", "ǅungla Ssig" }, Case { T::title, "ΟΔΟΣ", "Οδος" },
        Case { T::title, "(ΑΣ) «σΣ»", "(Ας) «Σς»" }, Case { T::lower, "ΑΣ ΣΑ Σ", "ας σα σ" },
        Case { T::upper, "ﬁx ǰ ŉ", "FIX J̌ ʼN" },
        // ASCII words take a fast path; both paths must agree on where the title letter is.
        Case { T::title, "'quote $dollar (stop) 1ST x", "'Quote $dollar (Stop) 1st X" },
        Case { T::title, "'quoté $dollaré (stopé) 1STÉ x", "'Quoté $dollaré (Stopé) 1sté X" },
        Case { T::title, "a\u00A0b\u2029c", "A\u00A0B\u2029C" }));

// A word also ends where a capital follows a small letter or a digit: "version2Update" splits
// before U. "HTMLParserTool" splits only before T, as the P follows another capital. Title case
// ignores these borders, hence "Foobarbaz". A text without any word, or with a line break in it,
// gives nullopt.
INSTANTIATE_TEST_SUITE_P(Identifiers, TransformCases,
    ::testing::Values(Case { T::snake, "fooBarBaz", "foo_bar_baz" },
        Case { T::kebab, "fooBarBaz", "foo-bar-baz" }, Case { T::title, "fooBarBaz", "Foobarbaz" },
        Case { T::snake, "HTMLParserTool", "htmlparser_tool" },
        Case { T::camel, "HTMLParserTool", "htmlparserTool" },
        Case { T::snake, "don't stop", "don_t_stop" },
        Case { T::snake, "version2Update", "version2_update" },
        Case { T::camel, "  Hello, wide   WORLD! ", "helloWideWorld" },
        Case { T::camel, "Single", "single" },
        Case { T::kebab, "Größe der Straße", "größe-der-straße" },
        Case { T::camel, "größe straße", "größeStraße" },
        // Capital sharp s has no single upper-case form: the first letter becomes two.
        Case { T::camel, "a ßa", "aSSa" },
        // Each word's sigma is final in itself, also when words are glued together.
        Case { T::camel, "ΟΔΟΣ ΟΔΟΣ", "οδοςΟδος" }, Case { T::snake, "ΟΔΟΣ ΟΔΟΣ", "οδος_οδος" },
        Case { T::snake, "東京 タワー", "東京_タワー" },
        Case { T::snake, "_-_ ... !", std::nullopt }, Case { T::camel, "", std::nullopt },
        Case { T::snake, "two\nlines", std::nullopt },
        Case { T::kebab, "line\u2028separator", std::nullopt },
        Case { T::camel, "a\r\nb", std::nullopt }));

// CR LF is one break, while a CR before it is a break of its own. So "  a \r\r\n\t\n b\n" has the
// lines "  a ", "", a tab, " b" and "". The three blank ones go, and the others keep their own
// spaces. The result is joined with LF and has no break at its end.
INSTANTIATE_TEST_SUITE_P(Whitespace, TransformCases,
    ::testing::Values(Case { T::trim, "  x  ", "x" },
        Case { T::trim, "\u3000\t\n x y \r\n\u2029", "x y" },
        Case { T::singleLine, "a\n\n   \nb", "a b" },
        Case { T::singleLine, " a \t\r\n\tb c \u0085d", "a b c d" },
        Case { T::singleLine, "\n \t\n", "" }, Case { T::singleLine, "one line", std::nullopt },
        Case { T::removeBlankLines, "a\n\n   \nb", "a\nb" },
        Case { T::removeBlankLines, "a\r\nb", "a\nb" },
        Case { T::removeBlankLines, "  a \r\r\n\t\n b\n", "  a \n b" },
        Case { T::removeBlankLines, "\u2028", "" },
        Case { T::removeBlankLines, "single", std::nullopt }));

// Letters and digits of any script shown here stay readable, such as é and ٣, while other
// characters become one %XX for each UTF-8 byte: € gives three. Decoding leaves a plus sign alone.
// It refuses broken escapes, bytes that are not UTF-8, such as a lone %E9, and text without an
// escape.
INSTANTIATE_TEST_SUITE_P(UrlCoding, TransformCases,
    ::testing::Values(Case { T::urlEncode, "café au lait", "café%20au%20lait" },
        Case { T::urlEncode, "a-b._~c/d?e=f&g+h", "a-b._~c%2Fd%3Fe%3Df%26g%2Bh" },
        Case { T::urlEncode, "€ 😀 ٣", "%E2%82%AC%20%F0%9F%98%80%20٣" },
        Case { T::urlDecode, "a%2Fb", "a/b" }, Case { T::urlDecode, "a+b%20c", "a+b c" },
        Case { T::urlDecode, "caf%C3%a9", "café" }, Case { T::urlDecode, "100%", std::nullopt },
        Case { T::urlDecode, "%4", std::nullopt }, Case { T::urlDecode, "%zz", std::nullopt },
        Case { T::urlDecode, "%E9", std::nullopt }, Case { T::urlDecode, "plain", std::nullopt }));

// Padding may be short or absent: YWJjZA, YWJjZA= and YWJjZA== each give "abcd". Too much padding,
// or padding before the end, is refused. White space may surround the input but not split it. The
// decoded bytes must be UTF-8 text: tab, LF and CR pass, NUL and ESC do not.
INSTANTIATE_TEST_SUITE_P(Base64, TransformCases,
    ::testing::Values(Case { T::base64Encode, "", "" }, Case { T::base64Encode, "a", "YQ==" },
        Case { T::base64Encode, "ab", "YWI=" }, Case { T::base64Encode, "abc", "YWJj" },
        Case { T::base64Encode, "ü?>", "w7w/Pg==" }, Case { T::base64Decode, "YWJj", "abc" },
        Case { T::base64Decode, "YWJjZA", "abcd" },
        Case { T::base64Decode, " \n YWJjZA== \n", "abcd" },
        Case { T::base64Decode, "YWJjZA=", "abcd" }, Case { T::base64Decode, "w7w/Pg==", "ü?>" },
        Case { T::base64Decode, "CWEKYg0=", "\ta\nb\r" },
        Case { T::base64Decode, "abc", std::nullopt },
        Case { T::base64Decode, "YW Jj", std::nullopt },
        Case { T::base64Decode, "YWJj\nZA==", std::nullopt },
        Case { T::base64Decode, "w7w_Pg==", std::nullopt }, // URL-safe alphabet
        Case { T::base64Decode, "YWJjZ", std::nullopt }, // one character too many
        Case { T::base64Decode, "YW=Jj", std::nullopt },
        Case { T::base64Decode, "YQ===", std::nullopt },
        Case { T::base64Decode, "====", std::nullopt },
        Case { T::base64Decode, "YQBi", std::nullopt }, // "a\0b"
        Case { T::base64Decode, "G1sw", std::nullopt }, // ESC
        Case { T::base64Decode, "/w==", std::nullopt }, // 0xFF, not UTF-8
        Case { T::base64Decode, "f34=", "\x7f~" })); // DEL is allowed

// A JSON string that holds every character the layout treats specially outside strings.
// It ends in an escaped backslash, so the quote after it closes the string.
const std::string trickyString = R"("x\\\"{[a, b]: c} \/ \\")";

// Only the white space outside strings changes. Number spellings such as 1.50e+3, repeated keys
// and the order of keys stay, which would be lost if the text were written anew from parsed
// values. Empty objects and arrays stay closed on one line. The outermost value must be an object
// or an array, so 42 gives nullopt, and so does anything beyond strict JSON, such as comments or
// trailing commas. The rows with a NUL pass a length, because a plain literal would end there.
INSTANTIATE_TEST_SUITE_P(Json, TransformCases,
    ::testing::Values(Case { T::jsonPretty, R"({"a":[1,2],"b":{}})",
                          "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}" },
        Case { T::jsonMinify, "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}",
            R"({"a":[1,2],"b":{}})" },
        Case { T::jsonMinify, " [ 1.50e+3 , -0 , {\"z\" : null, \"a\" : true} , [ ] , { \t} ] ",
            R"([1.50e+3,-0,{"z":null,"a":true},[],{}])" },
        Case { T::jsonPretty, "[[], {\r\n}]", "[\n  [],\n  {}\n]" },
        Case { T::jsonMinify, "{\"k\" : " + trickyString + "}", "{\"k\":" + trickyString + "}" },
        Case { T::jsonPretty, "[" + trickyString + "]", "[\n  " + trickyString + "\n]" },
        Case { T::jsonMinify, R"({"k":1,"k":2})", R"({"k":1,"k":2})" },
        Case { T::jsonPretty, "{}", "{}" }, Case { T::jsonMinify, "\n{}\n", "{}" },
        Case { T::jsonPretty, "\"string\"", std::nullopt },
        Case { T::jsonPretty, "42", std::nullopt },
        Case { T::jsonPretty, "{\"a\":1,}", std::nullopt },
        Case { T::jsonPretty, "[1,2,]", std::nullopt },
        Case { T::jsonMinify, "{\"a\":1 /* note */}", std::nullopt },
        Case { T::jsonMinify, "[1] // note", std::nullopt },
        Case { T::jsonMinify, "{'a':1}", std::nullopt },
        Case { T::jsonMinify, "[01]", std::nullopt },
        Case { T::jsonMinify, "{\"a\":\"open}", std::nullopt },
        Case { T::jsonMinify, "[1] [2]", std::nullopt },
        Case { T::jsonMinify, "{\"a\":NaN}", std::nullopt },
        Case { T::jsonMinify, "[\"\\ud800\"]", std::nullopt },
        Case { T::jsonMinify, "[\"tab\there\"]", std::nullopt },
        Case { T::jsonMinify, "{a:1}", std::nullopt },
        // A NUL ends the input for the JSON parser; it must not hide what follows.
        Case { T::jsonMinify, std::string("[1]\0[[ x", 9), std::nullopt },
        Case { T::jsonPretty, std::string("[\"a\0\"]", 6), std::nullopt }));

TEST(TextTransform, WordsAndLines)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(T::words("don't stop"), (V { "don", "t", "stop" }));
    EXPECT_EQ(T::words("HTMLParserTool"), (V { "HTMLParser", "Tool" }));
    EXPECT_EQ(T::words("e\u0301te\u0301 x"), (V { "e\u0301te\u0301", "x" })); // marks stay
    // An empty text is one empty line, and a break at the very end opens one more empty line.
    EXPECT_EQ(T::lines(""), (V { "" }));
    EXPECT_EQ(T::lines("a\r\nb\n"), (V { "a", "b", "" }));
    // LF followed by CR is two breaks, not one pair, which gives the first empty line. In "\r\r\n"
    // the first CR stands alone and the rest is a pair, which gives the second.
    EXPECT_EQ(T::lines("a\n\rb\r\r\nc"), (V { "a", "", "b", "", "c" }));
    EXPECT_EQ(T::lines("a\u2028b\u0085c\fd\ve"), (V { "a", "b", "c", "d", "e" }));
}

// Indents grow with the square of the depth: 64 KiB of nesting would lay out to a gigabyte.
// Such a text is still minified; ordinary depths are laid out.
TEST(TextTransform, DeepNestingIsLaidOutOnlyWithinBounds)
{
    // Opens `depth` arrays and closes them again: nested(3) is "[[[]]]". The result has no white
    // space, so it is already minimal.
    const auto nested
        = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string deep = nested(32'000);
    EXPECT_EQ(TextTransform(T::jsonPretty).transform(deep), std::nullopt);
    EXPECT_EQ(TextTransform(T::jsonMinify).transform(deep), deep);
    std::vector<TextTransform> offered;
    // The leading space gives the minifier something to remove. Without it the result would equal
    // the input and would not be offered.
    for (const auto& option : TextTransform::options(" " + deep)) {
        offered.push_back(option.transform);
        if (option.transform == T::jsonMinify) {
            EXPECT_EQ(option.result, deep);
        }
    }
    EXPECT_NE(std::find(offered.begin(), offered.end(), T::jsonMinify), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), T::jsonPretty), offered.end());

    const auto laidOut = TextTransform(T::jsonPretty).transform(nested(300));
    ASSERT_TRUE(laidOut);
    // The innermost of 300 arrays lies inside 299 others and is empty, so it is written as "[]"
    // after 2 * 299 = 598 spaces.
    EXPECT_NE(laidOut->find("\n" + std::string(2 * 299, ' ') + "[]"), std::string::npos);
}

TEST(TextTransform, JsonLayoutRoundTrips)
{
    const std::vector<std::string> texts = {
        R"({"name":"x","list":[1,{"deep":[[],{},[null]]},"\u00e9\/"],"n":1E-7})",
        R"([{"a":{"b":{"c":[true,false]}}},"x\\",""])",
        "[\"line\\nbreak, {still: string}\"]",
    };
    for (const auto& compact : texts) {
        const auto pretty = TextTransform(T::jsonPretty).transform(compact);
        ASSERT_TRUE(pretty) << compact;
        EXPECT_EQ(TextTransform(T::jsonMinify).transform(*pretty), compact);
        EXPECT_EQ(TextTransform(T::jsonPretty).transform(*pretty), pretty); // stable
        // A CR LF copy lays out the same as the LF one.
        std::string crlf;
        // Inside the strings a line break exists only as an escape, so this changes the breaks of
        // the layout and nothing else.
        for (char c : *pretty)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(TextTransform(T::jsonPretty).transform(crlf), pretty);
    }
}

} // namespace
} // namespace wf
