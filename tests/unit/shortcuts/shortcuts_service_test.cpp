#include "core/config/l10n.h"
#include "core/shortcuts/shortcuts_actions.h"
#include "unit/popup/history_fixture.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

using Kind = ShortcutsError::Kind;

class ShortcutsServiceTest : public HistoryFixture, public ::testing::Test {
protected:
    ShortcutsService::Environment environment()
    {
        ShortcutsService::Environment env;
        env.locale = [] { return std::string("en_US"); };
        env.timeZone = [] { return std::string("Etc/UTC"); };
        return env;
    }

    ShortcutsService service { store, snippets, pasteboard, queue, environment() };
};

TEST_F(ShortcutsServiceTest, PositionsCountOnlyShareableTexts)
{
    fill({
        { secretText() },
        { ClipContent::image(HeaderOnlyImageCodec::png(4, 4)) },
        { ClipContent::text("first") },
        { ClipContent::files({ "/home/u/a.txt", "/home/u/b.txt" }) },
        { ClipContent::pdf({ '%' }) },
        { ClipContent::url("https://example.org") },
        { ClipContent::rich({ '{' }, "styled") },
    });
    const std::vector<std::string> shareable
        = { "first", "/home/u/a.txt\n/home/u/b.txt", "https://example.org", "styled" };
    EXPECT_EQ(service.shareableTexts(), shareable);

    const struct {
        std::int64_t position;
        std::optional<std::string> text; // nullopt: notFound
    } cases[] = {
        { 1, "first" },
        { 2, "/home/u/a.txt\n/home/u/b.txt" },
        { 4, "styled" },
        { 5, std::nullopt },
        { 0, std::nullopt },
        { -1, std::nullopt },
        { std::numeric_limits<std::int64_t>::max(), std::nullopt },
    };
    for (const auto& c : cases) {
        const auto result = ShortcutsActions::getClipboardHistoryItem(&service, c.position);
        if (c.text) {
            ASSERT_TRUE(result.ok()) << c.position;
            EXPECT_EQ(result.value(), *c.text);
        } else {
            ASSERT_FALSE(result.ok()) << c.position;
            EXPECT_EQ(result.error().kind, Kind::notFound);
        }
    }
}

TEST_F(ShortcutsServiceTest, PinnedEntryIsPositionOne)
{
    fill({ { ClipContent::text("newer") }, { ClipContent::text("older") } });
    store.togglePin(itemWith(ClipContent::text("older")).id);
    store.add(ClipContent::text("newest"), std::nullopt);
    EXPECT_EQ(ShortcutsActions::getClipboardHistoryItem(&service, 1).value(), "older");
    EXPECT_EQ(ShortcutsActions::getClipboardHistoryItem(&service, 2).value(), "newest");
}

TEST_F(ShortcutsServiceTest, SearchSkipsSecretsTrimsAndStopsAtTheLimit)
{
    std::vector<Entry> entries = { { secretText() }, { ClipContent::text("Café au lait") } };
    for (int i = 1; i <= 25; ++i)
        entries.push_back({ ClipContent::text("match " + std::to_string(i)) });
    fill(entries);

    const auto first10 = [] {
        std::vector<std::string> list;
        for (int i = 1; i <= 10; ++i)
            list.push_back("match " + std::to_string(i));
        return list;
    }();
    const struct {
        std::string query;
        std::int64_t limit;
        std::vector<std::string> found;
    } cases[] = {
        { "IOSFODNN7", 10, {} }, // only a secret holds it
        { "   ", 10, {} }, { "", 10, {} }, { "match", 10, first10 },
        { "  MATCH 2\n", 10,
            { "match 2", "match 20", "match 21", "match 22", "match 23", "match 24", "match 25" } },
        { "match", 3, { "match 1", "match 2", "match 3" } }, { "match", 0, {} },
        { "match", -4, {} }, { "CAFÉ AU", 10, { "Café au lait" } },
        { "cafe", 10, {} }, // accents count
    };
    for (const auto& c : cases)
        EXPECT_EQ(service.searchHistory(c.query, c.limit), c.found) << c.query << " " << c.limit;

    const auto viaAction = ShortcutsActions::searchClipboardHistory(&service, "match");
    ASSERT_TRUE(viaAction.ok());
    EXPECT_EQ(viaAction.value(), first10);
    const auto none = ShortcutsActions::searchClipboardHistory(&service, "nothing like it");
    ASSERT_TRUE(none.ok()) << "no match is a normal, empty result";
    EXPECT_TRUE(none.value().empty());
}

TEST_F(ShortcutsServiceTest, SnippetByExactTitleThenByPartOfTitle)
{
    addSnippet("Mail signature", "partial");
    addSnippet("mail", "exact");
    addSnippet("Reply", "Dear {{clipboard}},");
    addSnippet("Today", "{{date}}");
    pasteboard.copyTextFromOtherApp("Ada");

    const struct {
        std::string name;
        std::optional<std::string> text; // nullopt: notFound
    } cases[] = {
        { "mail", "exact" }, // an exact title later in the list beats an earlier partial one
        { "  MAIL \n", "exact" },
        { "signature", "partial" },
        { "SIGN", "partial" },
        { "reply", "Dear Ada," },
        { "today", "2024-01-01" },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "nothing", std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(service.snippetText(c.name), c.text) << c.name;
        const auto result = ShortcutsActions::getSnippet(&service, c.name);
        EXPECT_EQ(result.ok(), c.text.has_value()) << c.name;
        if (!result.ok()) {
            EXPECT_EQ(result.error().kind, Kind::notFound);
        }
    }
    // Reading touched nothing.
    EXPECT_TRUE(store.items().empty());
    EXPECT_EQ(pasteboard.offer().string, "Ada");
}

TEST(ShortcutsActionsTest, EveryActionFailsAsNotReadyWithoutAService)
{
    const auto get = ShortcutsActions::getClipboardHistoryItem(nullptr, 1);
    const auto search = ShortcutsActions::searchClipboardHistory(nullptr, "x");
    const auto snippet = ShortcutsActions::getSnippet(nullptr, "x");
    for (const ShortcutsError* error : { &get.error(), &search.error(), &snippet.error() })
        EXPECT_EQ(error->kind, Kind::notReady);
}

TEST(ShortcutsErrorTest, MessagesComeFromTheirKeys)
{
    const auto saved = L10n::lookup;
    L10n::lookup = [](std::string_view key) { return "text of " + std::string(key); };
    const ShortcutsError notReady { Kind::notReady }, notFound { Kind::notFound };
    EXPECT_EQ(notReady.localizedMessage(), "text of intent.error.notReady");
    EXPECT_EQ(notFound.localizedMessage(), "text of intent.error.notFound");
    EXPECT_EQ(notReady.name(), "NotReady");
    EXPECT_EQ(notFound.name(), "NotFound");
    L10n::lookup = saved;
}

} // namespace
} // namespace wf
