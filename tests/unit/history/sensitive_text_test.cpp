#include "core/base/unicode_text.h"
#include "core/history/sensitive_text.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace wf {
namespace {

using Reason = std::optional<SensitiveReason>;

std::string repeat(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

const std::string kJwt
    = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dBjftJeZ4CVPmB92K27uhbUJU1p1r";
const std::string kToken40 = "Zx9Qw2Lm7Rt4Vb8Np3Hs6Kd1Jf5Gc0Ye2Ua7Io9P";
// "é" written as e + COMBINING ACUTE ACCENT: one character, three bytes.
const std::string kDecomposedE = "e\xCC\x81";

// The token, then lines of one letter ended by CR LF (two characters each), `total` characters.
std::string jwtWithLineBreaks(std::size_t total)
{
    std::string out = kJwt + " ";
    std::size_t count = out.size();
    while (count + 3 <= total) {
        out += "a\r\n";
        count += 2;
    }
    out.append(total - count, 'a');
    return out;
}

std::string pemBlock(std::string_view label, std::size_t bodyChars)
{
    std::string body;
    for (std::size_t i = 0; i < bodyChars; ++i) {
        body += "ABCDEFGHabcdefgh0123456789+/"[i % 28];
        if (i % 64 == 63)
            body += '\n';
    }
    return "-----BEGIN " + std::string(label) + "-----\n" + body + "\n-----END "
        + std::string(label) + "-----\n";
}

struct DetectCase {
    const char* name;
    std::string text;
    Reason expected;
};

class DetectTest : public testing::TestWithParam<DetectCase> { };

TEST_P(DetectTest, GivesTheFirstReasonThatApplies)
{
    EXPECT_EQ(SensitiveText::detect(GetParam().text), GetParam().expected) << GetParam().name;
}

// Sample keys are made up; only their shape matches each vendor's format.
INSTANTIATE_TEST_SUITE_P(Cases, DetectTest,
    testing::Values(
        // Blank and ordinary text
        DetectCase { "empty", "", std::nullopt },
        DetectCase { "spaces and line feeds", "  \n\n \t \n", std::nullopt },
        DetectCase { "prose", "Meeting moved to 3pm, bring the slides.", std::nullopt },
        // Private keys, any length; certificates are not keys
        DetectCase { "RSA key of 10000 characters", pemBlock("RSA PRIVATE KEY", 10000),
            SensitiveReason::privateKey },
        DetectCase { "PKCS#8 key", pemBlock("PRIVATE KEY", 100), SensitiveReason::privateKey },
        DetectCase {
            "encrypted key", pemBlock("ENCRYPTED PRIVATE KEY", 100), SensitiveReason::privateKey },
        DetectCase { "OpenSSH key inside prose",
            "my key:\n" + pemBlock("OPENSSH PRIVATE KEY", 300) + "thanks",
            SensitiveReason::privateKey },
        DetectCase { "certificate", pemBlock("CERTIFICATE", 300), std::nullopt },
        DetectCase { "long certificate", pemBlock("CERTIFICATE", 6000), std::nullopt },
        // JSON web tokens and the 4000-character limit, counted in characters
        DetectCase { "JWT alone", kJwt, SensitiveReason::jwt },
        DetectCase { "JWT in a sentence", "Authorization: Bearer " + kJwt, SensitiveReason::jwt },
        DetectCase {
            "JWT in 4001 characters", kJwt + " " + repeat("a", 4000 - kJwt.size()), std::nullopt },
        DetectCase { "JWT in 4000 characters", kJwt + " " + repeat("a", 3999 - kJwt.size()),
            SensitiveReason::jwt },
        DetectCase { "JWT in 4000 characters of 8000 bytes",
            kJwt + " " + repeat(kDecomposedE, 3999 - kJwt.size()), SensitiveReason::jwt },
        DetectCase { "JWT parts too short", "eyJhbGci.eyJzdWIi.abc", std::nullopt },
        // Characters, not bytes or code points: CR LF is one, a Hangul syllable of two jamo is one.
        DetectCase {
            "JWT in 4000 characters with CR LF", jwtWithLineBreaks(4000), SensitiveReason::jwt },
        DetectCase { "JWT in 4001 characters with CR LF", jwtWithLineBreaks(4001), std::nullopt },
        DetectCase { "JWT in 4000 characters of jamo",
            kJwt + " " + repeat("\u1100\u1161", 3999 - kJwt.size()), SensitiveReason::jwt },
        DetectCase { "JWT in 4001 characters of syllables",
            kJwt + " " + repeat("\uAC00", 4000 - kJwt.size()), std::nullopt },
        // The ten API key formats
        DetectCase { "generic sk-", "key: sk-abcdefghij0123456789", SensitiveReason::apiKey },
        DetectCase {
            "sk-ant- infix", "sk-ant-api03-abcdefghij_0123456789-XYZ", SensitiveReason::apiKey },
        DetectCase {
            "sk-proj- infix", "use sk-proj-ABCDEFGHIJ0123456789ab now", SensitiveReason::apiKey },
        DetectCase { "GitHub ghp_", "token ghp_" + repeat("a1", 18), SensitiveReason::apiKey },
        DetectCase { "GitHub gho_", "token gho_" + repeat("B2", 18), SensitiveReason::apiKey },
        DetectCase { "GitHub ghu_", "token ghu_" + repeat("c3", 18), SensitiveReason::apiKey },
        DetectCase { "GitHub ghs_", "token ghs_" + repeat("D4", 18), SensitiveReason::apiKey },
        DetectCase { "GitHub ghr_", "token ghr_" + repeat("e5", 18), SensitiveReason::apiKey },
        DetectCase { "GitHub ghx_ is no kind", "token ghx_" + repeat("e5", 18), std::nullopt },
        DetectCase { "GitHub fine-grained", "pat github_pat_11ABCDEFG0123456789_abcdef",
            SensitiveReason::apiKey },
        DetectCase { "AWS AKIA", "id AKIAIOSFODNN7EXAMPLE end", SensitiveReason::apiKey },
        DetectCase { "AWS ASIA", "id ASIAIOSFODNN7EXAMPLE end", SensitiveReason::apiKey },
        DetectCase { "AWS with 17 characters", "id AKIAIOSFODNN7EXAMPLEX end", std::nullopt },
        DetectCase { "Google AIza", "k=AIza" + repeat("Sy_-0", 7) + " x", SensitiveReason::apiKey },
        DetectCase {
            "Google with 36 characters", "k=AIza" + repeat("Sy_-0", 7) + "Q x", std::nullopt },
        DetectCase { "Slack xoxb-", "slack xoxb-1234567890-abc", SensitiveReason::apiKey },
        DetectCase { "Slack xoxa-", "slack xoxa-2-1234567890", SensitiveReason::apiKey },
        DetectCase { "Slack xoxp-", "slack xoxp-1234567890", SensitiveReason::apiKey },
        DetectCase { "Slack xoxr-", "slack xoxr-1234567890", SensitiveReason::apiKey },
        DetectCase { "Slack xoxs-", "slack xoxs-1234567890", SensitiveReason::apiKey },
        DetectCase { "Slack xoxq- is no kind", "slack xoxq-1234567890", std::nullopt },
        DetectCase {
            "Stripe sk_live_", "stripe sk_live_" + repeat("aB3", 6), SensitiveReason::apiKey },
        DetectCase {
            "Stripe rk_live_", "stripe rk_live_" + repeat("aB3", 6), SensitiveReason::apiKey },
        DetectCase { "Stripe test key", "stripe sk_test_" + repeat("aB3", 6), std::nullopt },
        DetectCase {
            "GitLab glpat-", "gitlab glpat-" + repeat("x_Y-", 5), SensitiveReason::apiKey },
        DetectCase { "npm_", "npm npm_" + repeat("a1B2", 9) + " ok", SensitiveReason::apiKey },
        DetectCase {
            "npm_ with 37 characters", "npm npm_" + repeat("a1B2", 9) + "c ok", std::nullopt },
        DetectCase { "SendGrid", "SG." + repeat("ab_-", 4) + "." + repeat("CD12", 5),
            SensitiveReason::apiKey },
        DetectCase {
            "prefix inside a word", "the mask-abcdefghij0123456789xyz value", std::nullopt },
        // Word boundaries follow Unicode letters and look past combining marks.
        DetectCase {
            "prefix after a non-ASCII letter", "key \u00E9ghp_" + repeat("a1", 18), std::nullopt },
        DetectCase { "prefix after a letter with a combining mark",
            "key a\u0301ghp_" + repeat("a1", 18), std::nullopt },
        DetectCase { "prefix after a non-ASCII space", "key\u00A0ghp_" + repeat("a1", 18),
            SensitiveReason::apiKey },
        DetectCase {
            "prefix after punctuation", "(ghp_" + repeat("a1", 18) + ")", SensitiveReason::apiKey },
        // Card numbers: the whole text, Luhn-valid, not one repeated digit
        DetectCase {
            "card in groups of spaces", "4111 1111 1111 1111", SensitiveReason::creditCard },
        DetectCase {
            "card in groups of hyphens", "5500-0000-0000-0004", SensitiveReason::creditCard },
        DetectCase {
            "card with surrounding blanks", "\n 4111111111111111 \n", SensitiveReason::creditCard },
        DetectCase { "sixteen zeros", "0000 0000 0000 0000", std::nullopt },
        DetectCase { "twelve digits", "4111 1111 1111", std::nullopt },
        DetectCase { "Luhn failure", "4111 1111 1111 1112", std::nullopt },
        DetectCase { "card followed by a word", "4111 1111 1111 1111 visa", std::nullopt },
        // High-entropy tokens
        DetectCase { "random token", kToken40, SensitiveReason::highEntropy },
        DetectCase { "hex hash", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b", std::nullopt },
        DetectCase { "UUID", "3F2504E0-4F89-41D3-9A0C-0305E82C3301", std::nullopt }),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(SensitiveTextTest, IsHighEntropyTokenTable)
{
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        { kToken40, true }, { kToken40.substr(0, 19), false }, // 19 characters
        { kToken40.substr(0, 20), true },
        { repeat("0123456789abcdefghijklmnopqrstuvwxyzABCD", 3) + "abcdefgh", true }, // 128
        { repeat("0123456789abcdefghijklmnopqrstuvwxyzABCD", 3) + "abcdefghij", false }, // 130
        { "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b", false }, // hexadecimal
        { "3f2504e0-4f89-41d3-9a0c-0305e82c3301", false }, // UUID
        { "Zg25K4eM-4fP9-41Qd-9aXc-0R05e8Yc3Tw1", true }, // shaped like a UUID, not hexadecimal
        { "Zx9Qw2Lm7Rt4Vb8Np3Hs6Kd1Jf5Gc0Ye2Ua7Ioé", false }, // non-ASCII letter
        { "/usr/local/lib/x86_64-linux-gnu/libfoo9.so", false }, // path
        { "~/Projects/wrenfold/build9/b/lib.a", false },
        { "https://ex4mple.com/a9b8c7d6e5", false }, // URL
        { "Zx9Qw2Lm7Rt4 Vb8Np3Hs6Kd1Jf5Gc0Ye2Ua7Io9", false }, // white space
        { "Zx9Qw2Lm7Rt4Vb8Np3Hs6\tKd1Jf5Gc0Ye2Ua7Io9", false },
        { "ZxQwLmRtVbNpHsKdJfGcYeUaIoPqWeRtYuIoPaSd", false }, // no digit
        { "aaaabbbbccccddddeeee11112222333344445555", false }, // entropy 3.32
    };
    for (const auto& c : cases)
        EXPECT_EQ(SensitiveText::isHighEntropyToken(c.text), c.expected) << c.text;
}

TEST(SensitiveTextTest, LuhnValid)
{
    EXPECT_TRUE(SensitiveText::luhnValid({ 7, 9, 9, 2, 7, 3, 9, 8, 7, 1, 3 }));
    EXPECT_FALSE(SensitiveText::luhnValid({ 7, 9, 9, 2, 7, 3, 9, 8, 7, 1, 4 }));
    // Depends on a doubled 9 counting as 18 - 9.
    EXPECT_TRUE(SensitiveText::luhnValid({ 9, 1 })); // 18 - 9 + 1 = 10
    EXPECT_FALSE(SensitiveText::luhnValid({ 9, 2 }));
}

TEST(SensitiveTextTest, EntropyCountsCharacters)
{
    EXPECT_DOUBLE_EQ(SensitiveText::entropy(""), 0);
    EXPECT_DOUBLE_EQ(SensitiveText::entropy("aaaaaaaa"), 0);
    EXPECT_DOUBLE_EQ(SensitiveText::entropy("0123456789abcdef"), 4);
    EXPECT_DOUBLE_EQ(SensitiveText::entropy("abab"), 1);
    // Characters, not code points or bytes: each of these is one repeated character.
    EXPECT_DOUBLE_EQ(SensitiveText::entropy(repeat(kDecomposedE, 5)), 0);
    EXPECT_DOUBLE_EQ(SensitiveText::entropy("\r\n\r\n\r\n"), 0);
    EXPECT_DOUBLE_EQ(SensitiveText::entropy("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
                                            "a"),
        1); // 👍🏽a
}

TEST(SensitiveTextTest, MaskTable)
{
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        { "", "••••••" },
        { "abcde", "••••••" },
        { "abcdef", "••••••" },
        { "abcdefg", "•••••••" },
        { "abcdefgh", "••••••••" },
        { "abcdefghi", "abc•••••hi" },
        { "  sk-abcdefghij0123456789\n", "sk-•••••89" },
        { "\n\n  first-line-secret\nsecond line", "fir•••••et" },
        { "short\r\nother line here", "••••••" },
        { "first\u2028second-line-secret", "••••••" }, // U+2028 ends a line too
        { repeat(kDecomposedE, 8), "••••••••" }, // 8 characters of 24 bytes
        { repeat("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 9), // 9 × 👍🏽
            repeat("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 3) + "•••••"
                + repeat("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SensitiveText::mask(c.text), c.expected) << c.text;
}

// The mask computed the obvious way: the whole trimmed text split into lines, the first
// non-empty one cut into all its clusters.
std::string referenceMask(const std::string& text)
{
    std::string line;
    for (const std::string& piece : text::splitAtNewlines(text::trim(text))) {
        if (!piece.empty()) {
            line = piece;
            break;
        }
    }
    const auto clusters = text::graphemes(line);
    const std::size_t n = clusters.size();
    if (n <= 8)
        return repeat("•", n <= 6 ? 6 : n);
    return clusters[0] + clusters[1] + clusters[2] + "•••••" + clusters[n - 2] + clusters[n - 1];
}

// Inputs where reading only the first line's ends could differ from the whole computation.
TEST(SensitiveTextTest, MaskAgreesWithTheWholeComputation)
{
    const std::string flag = "\U0001F1E9\U0001F1EA";
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string longLine = "ghp_";
    while (longLine.size() < 2'000'000)
        longLine += "token-\U0001F44D\U0001F3FD-e\u0301-";
    const std::string inputs[] = {
        "12345678", // 8 and 9 characters: the mask changes form between them
        "123456789",
        repeat(kDecomposedE, 9),
        " \u3000\n\r\n abcdefghij\u2028second line", // trimmed, then cut at U+2028
        "abcdefghi\r\nsecond",
        "\u0085\u0085x", // only the trimmed text's first line counts
        flag + flag + "\U0001F1EB" + flag + flag + flag, // an odd regional indicator in the run
        family + family + family + "--" + family + "\u0301",
        "abcdefg\n\u0301", // a combining mark after the line's end is not part of it
        "\xE2\x80secret-value\xF0\x9F", // ill-formed bytes at both ends
        longLine + flag + "e\u0301\nnext line",
        "first line\n" + longLine,
    };
    for (const std::string& text : inputs)
        EXPECT_EQ(SensitiveText::mask(text), referenceMask(text)) << text.substr(0, 80);
}

} // namespace
} // namespace wf
