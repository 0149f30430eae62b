#include "core/base/unicode_text.h"
#include "core/config/l10n.h"
#include "core/history/clip_preview.h"
#include "core/history/sensitive_text.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace wf {
namespace {

// Known captions in place of the shipped tables, so the expectations do not depend on the
// language of the machine running the tests.
class ClipPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = L10n::lookup;
        L10n::lookup = [](std::string_view key) -> std::string {
            if (key == "clip.image")
                return "Image";
            if (key == "clip.pdf")
                return "PDF document";
            if (key == "clip.moreFiles")
                return "and {0,plural,one{# more file}other{# more files}}";
            return std::string(key);
        };
    }
    void TearDown() override { L10n::lookup = m_saved; }

    static ClipItem item(ClipContent content)
    {
        ClipItem entry;
        entry.content = std::move(content);
        return entry;
    }
    static ClipItem image(std::optional<std::string> recognized)
    {
        ClipItem entry = item(ClipContent::image({ 1, 2, 3 }));
        entry.recognizedText = std::move(recognized);
        return entry;
    }

    L10n::LookupFunction m_saved;
};

TEST_F(ClipPreviewTest, PreviewsEachKindOfContent)
{
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character
    struct Case {
        ClipItem entry;
        std::int64_t maxChars;
        std::string expected;
    };
    const Case cases[] = {
        // Texts: cut to the limit, line feeds shown.
        { item(ClipContent::text("abcdefghijkl")), 10, "abcdefghij…" },
        { item(ClipContent::text("abcdefghij")), 10, "abcdefghij" },
        { item(ClipContent::text(family + family + "e\u0301")), 2, family + family + "…" },
        { item(ClipContent::text("first\nsecond")), 40, "first ⏎ second" },
        { item(ClipContent::text("a\r\nb")), 40, "a\r ⏎ b" },
        { item(ClipContent::text("abc\ndef")), 5, "abc ⏎…" },
        { item(ClipContent::text("")), 10, "" },
        { item(ClipContent::text("abc")), 0, "…" },
        { item(ClipContent::text("abc")), -3, "…" },
        { item(ClipContent::rich({ '{', '}' }, "rich text")), 4, "rich…" },
        { item(ClipContent::url("https://example.org/a")), 19, "https://example.org…" },
        // Images: the caption, with the first non-empty recognised line.
        { image(std::nullopt), 10, "Image" },
        { image("\n\r\n\u2028\u000B\u000C\u0085  First line\nSecond"), 40,
            "Image · "
            "  First line" },
        { image("A long recognised line"), 6, "Image · A long…" },
        { image("\n\n"), 10, "Image" },
        { image(""), 10, "Image" },
        // Files: the first name, and how many more.
        { item(ClipContent::files({ "/home/ana/report.pdf" })), 20, "report.pdf" },
        { item(ClipContent::files({ "/home/ana/a.txt", "/b.txt", "/c.txt" })), 20,
            "a.txt and 2 more files" },
        { item(ClipContent::files({ "/home/ana/a.txt", "/b.txt" })), 20, "a.txt and 1 more file" },
        { item(ClipContent::files({ "/home/ana/Photos/" })), 20, "Photos" },
        { item(ClipContent::files({ "/home/ana/quarterly-report.ods", "/x" })), 9,
            "quarterly… and 1 more file" },
        { item(ClipContent::files({})), 20, "" },
        // PDF: the caption only.
        { item(ClipContent::pdf({ '%', 'P', 'D', 'F' })), 3, "PDF document" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(preview(c.entry, c.maxChars), c.expected) << c.expected;
}

TEST_F(ClipPreviewTest, SensitiveTextPreviewsAsItsMaskOnly)
{
    const std::string secret = "ghp_R3aLLyS3cr3tT0k3nV4lu3xYz0123456789";
    for (ClipContent content : { ClipContent::text(secret), ClipContent::rich({}, secret) }) {
        ClipItem entry = item(std::move(content));
        entry.sensitive = SensitiveReason::apiKey;
        const std::string shown = preview(entry, 200);
        EXPECT_EQ(shown, SensitiveText::mask(secret));
        EXPECT_EQ(shown.find("S3cr3t"), std::string::npos) << shown;
    }
}

// The clusters of a text with every line feed shown, computed the obvious way: the whole text
// copied, every line feed replaced, all clusters listed.
std::vector<std::string> referenceShownClusters(const std::string& plain)
{
    std::string shown;
    for (const char c : plain)
        shown += c == '\n' ? std::string(" \u23CE ") : std::string(1, c);
    return text::graphemes(shown);
}

// Those clusters cut to the limit.
std::string referenceCut(const std::vector<std::string>& clusters, std::size_t maxChars)
{
    std::string out;
    for (std::size_t i = 0; i < std::min(maxChars, clusters.size()); ++i)
        out += clusters[i];
    return clusters.size() <= maxChars ? out : out + "\u2026";
}

// Texts where reading only the head could go wrong, each previewed at every limit from 0 to
// beyond its length, so that every cluster (a line feed, CR LF, a joined emoji…) lands on the cut.
TEST_F(ClipPreviewTest, LongTextPreviewReadsOnlyItsHeadWithTheSameResult)
{
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string flag = "\U0001F1E9\U0001F1EA";
    const std::string inputs[] = {
        "abc\ndef",
        "abcdefgh", // exactly as many characters as some of the limits, one more than others
        "ab\r\ncd\r\n\r\nef",
        "a\n\u0301b\n\u0301\u0302", // a combining mark joins the space that replaces a line feed
        "\r\n\u0301x",
        "\u0600\nx\u0600\n\n", // a prepended character joins it too, from the other side
        "\n\u200D" + family, // a joiner after a line feed
        family + "\n" + family + family + "\n",
        flag + "\U0001F1EB" + flag + "\n" + flag, // an odd regional indicator
        "\u1100\u1161\n\u11A8\uAC00", // Hangul jamo around a line feed
        "\n\n\n",
        "\xE2\n\x82x\xF0\x9F\n", // ill-formed bytes next to line feeds
    };
    for (const std::string& text : inputs) {
        const auto clusters = referenceShownClusters(text);
        for (std::size_t limit = 0; limit <= clusters.size() + 2; ++limit) {
            const auto n = static_cast<std::int64_t>(limit);
            const std::string expected = referenceCut(clusters, limit);
            EXPECT_EQ(preview(item(ClipContent::text(text)), n), expected) << text << " " << n;
            EXPECT_EQ(preview(item(ClipContent::rich({}, text)), n), expected) << text << " " << n;
            EXPECT_EQ(preview(item(ClipContent::url(text)), n), expected) << text << " " << n;
        }
    }
}

TEST_F(ClipPreviewTest, MegabyteTextsPreviewAsTheirWholeTextWould)
{
    // The tricky part at the cut, megabytes after it: lines of prose with emoji.
    const std::string head = "Total:\n\u0301\U0001F1E9\U0001F1EA\r\n";
    std::string text = head;
    while (text.size() < 3'000'000)
        text += "Line of text \U0001F44D\U0001F3FD with e\u0301 accents.\n";
    const auto clusters = referenceShownClusters(text);
    for (const std::int64_t limit : { 0, 5, 6, 7, 8, 9, 10, 80 })
        EXPECT_EQ(preview(item(ClipContent::text(text)), limit),
            referenceCut(clusters, static_cast<std::size_t>(limit)))
            << limit;

    // A secret at the top of the same text shows as the mask of its first line only.
    ClipItem secret = item(ClipContent::text("sk-abcdefghij0123456789xyz\n" + text));
    secret.sensitive = SensitiveReason::apiKey;
    EXPECT_EQ(preview(secret, 80), "sk-\u2022\u2022\u2022\u2022\u2022yz");
}

TEST_F(ClipPreviewTest, RecognisedTextShowsItsFirstNonEmptyLineCut)
{
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const struct {
        std::string recognized;
        std::int64_t maxChars;
        std::string expected;
    } cases[] = {
        { "\u2029\r\n" + family + family + "x\nnext", 2,
            "Image \u00B7 " + family + family + "\u2026" },
        { "\u2029\r\n" + family + family + "\nnext", 2, "Image \u00B7 " + family + family },
        { "line\xE2\x80", 40, "Image \u00B7 line\xE2\x80" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(preview(image(c.recognized), c.maxChars), c.expected) << c.recognized;
}

} // namespace
} // namespace wf
