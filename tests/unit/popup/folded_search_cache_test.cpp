#include "core/base/unicode_text.h"
#include "core/popup/folded_search_cache.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

ClipItem textItem(std::string text, std::optional<std::string> source = std::nullopt)
{
    ClipItem item;
    item.id = Uuid::random();
    item.content = ClipContent::text(std::move(text));
    item.source = std::move(source);
    return item;
}

// The rule the cache stands in for, entry by entry.
std::vector<std::size_t> byTheRule(
    const std::vector<ClipItem>& items, const std::string& needle, const std::string& locale)
{
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (text::containsIgnoringCase(items[i].searchText(), needle, locale))
            rows.push_back(i);
    }
    return rows;
}

TEST(FoldedSearchCacheTest, FindsExactlyWhatTheRuleFinds)
{
    // Empty rows and neighbours whose ends and beginnings together spell a needle: a match must
    // lie within one entry. Plain ASCII entries take a shortcut that must agree with full folding,
    // also where the locale folds "I" its own way.
    const std::vector<ClipItem> items
        = { textItem("ab"), textItem(""), textItem("cd"), textItem("ABC"), textItem("Straße"),
              textItem(""), textItem("é"), textItem("e\u0301x"), textItem("ss"), textItem("xyz"),
              textItem("ISTANBUL"), textItem("istanbul"), textItem("İzmir") };
    for (const std::string locale : { "en_US", "tr_TR" }) {
        FoldedSearchCache cache;
        cache.update(items, locale);
        for (const std::string needle : { "bc", "bcd", "da", "abc", "cda", "SS", "strasse", "é",
                 "e", "\u0301", "x", "zab", "yz", "xyz", "I", "i", "ı", "İ", "IZ", "iz" }) {
            EXPECT_EQ(cache.rowsContaining(text::foldCase(needle, locale)),
                byTheRule(items, needle, locale))
                << locale << " " << needle;
        }
        EXPECT_EQ(cache.rowsContaining("").size(), items.size());
    }
}

TEST(FoldedSearchCacheTest, RefoldsOnlyNewOrChangedEntries)
{
    std::vector<ClipItem> items = { textItem("one", "Mail"), textItem("two"), textItem("three") };
    FoldedSearchCache cache;
    cache.update(items, "en_US");
    EXPECT_EQ(cache.lastFoldCount(), 3u);

    // A new entry on top and the last one moved to the middle.
    items.insert(items.begin(), textItem("four"));
    std::swap(items[2], items[3]);
    cache.update(items, "en_US");
    EXPECT_EQ(cache.lastFoldCount(), 1u);
    EXPECT_EQ(cache.rowsContaining("three"), (std::vector<std::size_t> { 2 }));

    // Same id, changed source or recognised text: folded again.
    items[1].source = "Terminal";
    cache.update(items, "en_US");
    EXPECT_EQ(cache.lastFoldCount(), 1u);
    EXPECT_EQ(cache.foldedSource(1), "terminal");

    // A repeated id is folded for each of its rows, never handed a row twice.
    items.push_back(items[0]);
    items.back().content = ClipContent::text("five");
    cache.update(items, "en_US");
    EXPECT_EQ(cache.rowsContaining("five"), (std::vector<std::size_t> { 4 }));
    EXPECT_EQ(cache.rowsContaining("four"), (std::vector<std::size_t> { 0 }));

    // Another locale folds everything anew.
    cache.update(items, "tr_TR");
    EXPECT_EQ(cache.lastFoldCount(), items.size());
}

} // namespace
} // namespace wf
