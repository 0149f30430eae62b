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
