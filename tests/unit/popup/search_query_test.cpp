#include "core/popup/preview_content.h"
#include "core/popup/search_query.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

TEST(SearchQueryTest, ParsesApplicationFilterAndText)
{
    const std::optional<std::string> none;
    const struct {
        std::string query;
        std::optional<std::string> app;
        std::string text;
    } cases[] = {
        { "", none, "" },
        { "  hello world \n", none, "hello world" },
        { "@", none, "" },
        { "@   ", none, "" },
        { "@Mail", "Mail", "" },
        { "@ hello", none, "hello" }, // a space right after "@": no filter
        { "@Mail   two words  ", "Mail", "two words" },
        { "  @Mail x", "Mail", "x" }, // leading blanks are trimmed first
        { "@Mail\nnext line", "Mail", "next line" },
        { "@Mail\u00A0x", "Mail", "x" }, // a no-break space ends the name too
        { "a @Mail", none, "a @Mail" }, // only a leading "@" filters
        { " /path", none, "/path" },
    };
    for (const auto& c : cases) {
        const SearchQuery parsed(c.query);
        EXPECT_EQ(parsed.app, c.app) << '"' << c.query << '"';
        EXPECT_EQ(parsed.text, c.text) << '"' << c.query << '"';
    }
}

TEST(PreviewContentTest, TextsBeyond4000CharactersAreCut)
{
    const std::string e = "e\u0301"; // one character, two code points, three bytes
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        { repeat("a", 4000), repeat("a", 4000) },
        { repeat("a", 4001), repeat("a", 4000) + "\u2026" },
        { repeat(e, 4000), repeat(e, 4000) }, // 12,000 bytes but 4000 characters
        { repeat(e, 4001), repeat(e, 4000) + "\u2026" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewContent::shortened(c.text), c.shown) << c.text.size() << " bytes";
}

} // namespace
} // namespace wf
