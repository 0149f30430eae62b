// What the Control interface hands out about history entries: nothing of a secret but its mask.
#include "app/automation_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace wf {
namespace {

ClipItem entry(ClipContent content)
{
    ClipItem item;
    item.id = Uuid::random();
    item.content = std::move(content);
    return item;
}

TEST(AutomationJSONTest, HistoryWithholdsTheTextOfSecretsImagesAndPDFs)
{
    const std::string key = "sk_live_4eC39HqLyjWDarjtT1zdp7dc";
    ClipItem secretRich = entry(ClipContent::rich(Bytes { '{', '}' }, key));
    secretRich.sensitive = SensitiveReason::apiKey;
    secretRich.expiresAt = TimePoint {};
    ClipItem pinnedText = entry(ClipContent::text("line one\nline two"));
    pinnedText.pinned = true;
    pinnedText.source = "Editor";
    const std::vector<ClipItem> items { secretRich, pinnedText,
        entry(ClipContent::image(Bytes { 1, 2 })), entry(ClipContent::pdf(Bytes { 3 })),
        entry(ClipContent::files({ "/tmp/a b", "/tmp/c" })),
        entry(ClipContent::url("https://example.org")) };

    const std::string json = AutomationJSON::history(items);
    EXPECT_EQ(json.find(key.substr(3)), std::string::npos) << json;
    const auto array = nlohmann::json::parse(json);
    ASSERT_EQ(array.size(), items.size());

    struct Expected {
        const char* kind;
        std::optional<std::string> text;
    };
    const std::vector<Expected> expected { { "rich", std::nullopt },
        { "text", "line one\nline two" }, { "image", std::nullopt }, { "pdf", std::nullopt },
        { "files", "/tmp/a b\n/tmp/c" }, { "url", "https://example.org" } };
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = array[i];
        EXPECT_EQ(e["id"], items[i].id.text());
        EXPECT_EQ(e["kind"], expected[i].kind);
        EXPECT_EQ(e.contains("text"), expected[i].text.has_value());
        if (expected[i].text) {
            EXPECT_EQ(e["text"], *expected[i].text);
        }
        EXPECT_EQ(e["preview"].get<std::string>().find('\n'), std::string::npos);
    }
    EXPECT_EQ(array[0]["sensitive"], "apiKey");
    EXPECT_EQ(array[0]["expires"], true);
    EXPECT_EQ(array[1]["sensitive"], nullptr);
    EXPECT_EQ(array[1]["expires"], false);
    EXPECT_EQ(array[1]["pinned"], true);
    EXPECT_EQ(array[1]["source"], "Editor");
    EXPECT_EQ(array[2]["source"], nullptr);
}

// File names on Linux are bytes; one that is not UTF-8 must not make the answer fail.
TEST(AutomationJSONTest, BytesThatAreNotUTF8AreReplacedNotFatal)
{
    const std::vector<ClipItem> items { entry(ClipContent::files({ "/tmp/caf\xe9.txt" })) };
    std::string json;
    ASSERT_NO_THROW(json = AutomationJSON::history(items));
    const auto array = nlohmann::json::parse(json);
    EXPECT_EQ(array[0]["text"], "/tmp/caf\xef\xbf\xbd.txt");
}

} // namespace
} // namespace wf

namespace wf {
namespace {

TEST(AutomationJSONTest, FairSharesCarrySmallTextsWholeAndSplitTheRestEvenly)
{
    struct Case {
        std::vector<std::size_t> sizes;
        std::size_t budget;
        std::vector<std::size_t> shares;
    };
    const Case cases[] = {
        { {}, 10, {} },
        { { 3, 4 }, 10, { 3, 4 } }, // everything fits
        { { 100, 2, 100 }, 20, { 9, 2, 9 } }, // what the small one leaves goes to the others
        { { 50, 1, 7, 50 }, 30, { 11, 1, 7, 11 } },
        { { 5, 5 }, 0, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        EXPECT_EQ(AutomationJSON::fairShares(c.sizes, c.budget), c.shares);
    }
}

TEST(AutomationJSONTest, TextsAreCutBetweenCharactersNeverInsideOne)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a é € 😀: 1+2+3+4 bytes
    const std::pair<std::size_t, std::size_t> cuts[] = { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 3 },
        { 5, 3 }, { 6, 6 }, { 9, 6 }, { 10, 10 }, { 99, 10 } };
    for (const auto& [limit, expected] : cuts) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(AutomationJSON::prefixAtCharacterBoundary(text, limit).size(), expected);
    }
}

// A 200 MB text in a reply made the bus drop the application's connection.
TEST(AutomationJSONTest, HistoryAndSnippetTextsAreCutToTheBudgetAndSaySo)
{
    const std::string big(5000, 'x');
    const std::vector<ClipItem> items { entry(ClipContent::text(big)),
        entry(ClipContent::text("short")), entry(ClipContent::url("https://example.org/" + big)) };
    const auto array = nlohmann::json::parse(AutomationJSON::history(items, 1000));
    ASSERT_EQ(array.size(), 3u);
    EXPECT_EQ(array[0]["text"].get<std::string>(), big.substr(0, 497));
    EXPECT_EQ(array[0]["truncated"], true);
    EXPECT_EQ(array[1]["text"], "short");
    EXPECT_FALSE(array[1].contains("truncated"));
    EXPECT_EQ(array[2]["text"].get<std::string>().size(), 498u);
    EXPECT_EQ(array[2]["truncated"], true);
    // Nothing is cut from a history that fits.
    EXPECT_FALSE(nlohmann::json::parse(AutomationJSON::history(items))[0].contains("truncated"));

    const std::vector<Snippet> snippets { { Uuid::random(), "Long", big, "F" },
        { Uuid::random(), "Short", "hi", "" } };
    const auto list = nlohmann::json::parse(AutomationJSON::snippets(snippets, 1000));
    EXPECT_EQ(list[0]["text"].get<std::string>().size(), 1000u - 7 - 5);
    EXPECT_EQ(list[0]["truncated"], true);
    EXPECT_EQ(list[1]["text"], "hi");
    EXPECT_FALSE(list[1].contains("truncated"));
}

} // namespace
} // namespace wf
