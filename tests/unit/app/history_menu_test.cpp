/*
 * Checks how the history becomes menu rows and how those rows are split into numbered groups.
 * HistoryMenu::entries() turns items into rows with title, symbol, thumbnail and colour, and
 * HistoryMenu::groups() then cuts these rows into ranges and gives them their shortcuts. The
 * fixture replaces the global L10n::lookup by one that returns the key itself, so titles don't
 * depend on a translation, and puts the old one back after each test.
 */
#include "core/app/history_menu.h"
#include "core/config/l10n.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

// Every item gets a random id, so rows can be matched to their items by id even where texts are
// alike.
ClipItem itemWith(ClipContent content)
{
    ClipItem item;
    item.id = Uuid::random();
    item.content = std::move(content);
    return item;
}

// Numbers the texts from 1, as the group titles do: texts(3) gives "entry 1" to "entry 3", and
// texts(0) an empty list.
std::vector<ClipItem> texts(int n)
{
    std::vector<ClipItem> items;
    for (int i = 1; i <= n; ++i)
        items.push_back(itemWith(ClipContent::text("entry " + std::to_string(i))));
    return items;
}

class HistoryMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedLookup = L10n::lookup;
        L10n::lookup = [](std::string_view key) { return std::string(key); };
    }
    void TearDown() override { L10n::lookup = m_savedLookup; }

private:
    L10n::LookupFunction m_savedLookup;
};

TEST_F(HistoryMenuTest, GroupsAreNumberedRangesWithDigitShortcutsPerGroup)
{
    // The listed rows are the smaller of items and count, and the last group takes the rest: 23
    // items in tens end with "21 - 23". A group size above the number of rows gives one group,
    // titled by the rows it really has.
    const struct {
        int items;
        std::int64_t count;
        std::int64_t groupSize;
        std::vector<std::string> titles;
    } cases[] = {
        { 25, 20, 10, { "1 - 10", "11 - 20" } },
        { 7, 20, 5, { "1 - 5", "6 - 7" } },
        { 23, 50, 10, { "1 - 10", "11 - 20", "21 - 23" } },
        { 3, 20, 30, { "1 - 3" } },
        { 0, 20, 10, {} },
        { 5, 0, 10, {} }, // a count below 1 lists nothing
        { 5, 20, 0, {} }, // a group size below 1 makes no groups
        { 5, 20, -3, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
            << c.items << " items, count " << c.count << ", size " << c.groupSize);
        const auto items = texts(c.items);
        const auto rows = HistoryMenu::entries(items, c.count, 20, false);
        const auto groups = HistoryMenu::groups(rows, c.groupSize);
        std::vector<std::string> titles;
        // Runs on across the groups while row starts again at 0: in the first case the second
        // group's first row is position 10 and has shortcut "1".
        std::size_t position = 0;
        for (const auto& group : groups) {
            titles.push_back(group.title);
            for (std::size_t row = 0; row < group.entries.size(); ++row, ++position) {
                // Rows keep the history order across groups and are renumbered in each.
                EXPECT_EQ(group.entries[row].id, items[position].id);
                // Only the digits 1 to 9 are given out, so the tenth row of a group of ten has no
                // shortcut.
                const std::optional<std::string> key
                    = row < 9 ? std::optional(std::to_string(row + 1)) : std::nullopt;
                EXPECT_EQ(group.entries[row].shortcut, key) << group.title << " row " << row;
            }
        }
        EXPECT_EQ(titles, c.titles);
        // Groups cover every listed row, or there are none at all.
        EXPECT_EQ(position, groups.empty() ? 0 : rows.size());
    }
}

TEST_F(HistoryMenuTest, RowsShowPreviewPinSymbolThumbnailAndColour)
{
    // Longer than the ten characters asked for below, so the title is cut to "a rather l", then
    // gets the ellipsis and, after two spaces, the pin.
    auto pinned = itemWith(ClipContent::text("a rather long text that is cut"));
    pinned.pinned = true;
    auto secret = itemWith(ClipContent::text("sk_live_0123456789abcdefghij"));
    secret.sensitive = SensitiveReason::apiKey;
    auto image = itemWith(ClipContent::image({ 1, 2, 3 }));
    image.thumbnail = Thumbnail { { 9, 9 }, 36, 20 };
    const auto colour = itemWith(ClipContent::text("#ff0000"));
    // The same colour text as the item before, but as rich content, to show that the kind of
    // content decides and not the text alone.
    const auto richColour = itemWith(ClipContent::rich({ '{' }, "#ff0000"));
    const auto url = itemWith(ClipContent::url("https://example.org"));

    const std::vector<ClipItem> items = { pinned, secret, image, colour, richColour, url };
    const auto on = HistoryMenu::entries(items, 20, 10, true);
    // Has to stop the test on a mismatch, as the rows are read by index from here on.
    ASSERT_EQ(on.size(), items.size());

    EXPECT_EQ(on[0].title, "a rather l…  \U0001F4CC");
    EXPECT_TRUE(on[0].pinned);
    EXPECT_EQ(on[0].symbolName, std::nullopt);
    // A secret's row never shows its text.
    EXPECT_EQ(on[1].symbolName, "lock.fill");
    EXPECT_EQ(on[1].title.find("0123456789"), std::string::npos);
    EXPECT_EQ(on[2].symbolName, "photo");
    EXPECT_EQ(on[2].thumbnail, image.thumbnail);
    EXPECT_EQ(on[3].color, (Color { 1, 0, 0, 1 }));
    EXPECT_EQ(on[3].symbolName, std::nullopt);
    EXPECT_EQ(on[4].color, std::nullopt) << "only plain text shows a swatch";
    EXPECT_EQ(on[5].symbolName, "link");
    for (const auto& row : on)
        EXPECT_EQ(row.shortcut, std::nullopt) << "shortcuts belong to groups";

    // The last argument switches the swatches: without it the colour text is an ordinary row, with
    // its text as the title.
    const auto off = HistoryMenu::entries(items, 20, 10, false);
    EXPECT_EQ(off[3].color, std::nullopt);
    EXPECT_EQ(off[3].title, "#ff0000");
}

} // namespace
} // namespace wf
