#include "core/config/l10n.h"
#include "core/history/clip_preview.h"
#include "core/history/sensitive_text.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace wf
