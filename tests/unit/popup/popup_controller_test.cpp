#include "core/popup/popup_controller.h"
#include "core/popup/popup_model.h"
#include "support/recording_popup_panel.h"
#include "unit/popup/history_fixture.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

using Screen = PopupPanel::Screen;

constexpr auto kReturn = popup_key::returnKey;
constexpr auto kTab = popup_key::tab;
constexpr auto kEscape = popup_key::escape;
constexpr auto kDown = popup_key::down;
constexpr std::uint16_t kLetterA = 0; // any key the tables do not name

class PopupControllerTest : public HistoryFixture, public ::testing::Test {
protected:
    PopupControllerTest()
    {
        controller.onClose = [this] { ++closes; };
    }

    void fillTexts(const std::vector<std::string>& list)
    {
        std::vector<Entry> entries;
        for (const auto& t : list)
            entries.push_back({ ClipContent::text(t) });
        fill(entries);
    }

    std::optional<std::string> clipboardText()
    {
        return pasteboard.readString(PasteboardType::string);
    }
    std::vector<std::string> historyTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& item : store.items())
            texts.push_back(item.plainText().value_or("?"));
        return texts;
    }

    RecordingPopupPanel panel;
    PopupModel model { store, snippets, pasteboard, queue };
    int pastes = 0;
    int closes = 0;
    PopupController controller { { model, store, snippets, pasteboard, settings, queue, queue,
        panel, [this] { ++pastes; }, [] { return std::string("Etc/UTC"); } } };
};

// --- Placement ---

TEST(PopupPlacement, CursorAndCentreStayInsideTheWorkAreaOfThePointersScreen)
{
    const std::vector<Screen> screens {
        { { 0, 0, 1920, 1080 }, { 0, 32, 1920, 1048 } }, // a panel along the top
        { { 1920, 0, 1280, 1024 }, { 1920, 0, 1280, 1024 } },
    };
    const struct {
        const char* what;
        PopupPosition position;
        PopupPoint pointer;
        PopupPoint expected;
    } cases[] = {
        { "corner 20 up and left", PopupPosition::cursor, { 500, 500 }, { 480, 480 } },
        { "right edge: 8 inside", PopupPosition::cursor, { 1915, 500 }, { 1920 - 580 - 8, 480 } },
        { "under the top panel", PopupPosition::cursor, { 500, 10 }, { 480, 32 + 8 } },
        { "bottom edge", PopupPosition::cursor, { 500, 1079 }, { 480, 1080 - 380 - 8 } },
        { "second screen, its left margin", PopupPosition::cursor, { 1925, 300 },
            { 1920 + 8, 280 } },
        { "centre of the first", PopupPosition::center, { 10, 10 }, { 670, 32 + 334 } },
        { "centre of the second", PopupPosition::center, { 3000, 900 }, { 1920 + 350, 322 } },
        { "outside every screen: main", PopupPosition::center, { 5000, 5000 }, { 670, 366 } },
    };
    for (const auto& c : cases) {
        const auto origin
            = PopupController::placement(c.position, c.pointer, screens, screens[0], 580, 380);
        EXPECT_EQ(origin, c.expected) << c.what;
    }
    // A work area smaller than the window: the top-left margin wins.
    const Screen tiny { { 0, 0, 400, 300 }, { 0, 0, 400, 300 } };
    EXPECT_EQ(
        PopupController::placement(PopupPosition::cursor, { 390, 290 }, { tiny }, tiny, 580, 380),
        (PopupPoint { 8, 8 }));
}

// --- Showing and hiding ---

TEST_F(PopupControllerTest, ShowStartsFromAResetModelAndHideClosesOnce)
{
    fillTexts({ "one", "two", "three" });
    model.setQuery("tw");
    model.setMarkedIDs({ store.items()[0].id });
    const int tick = model.focusTick();

    controller.show();
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(model.query(), "");
    EXPECT_TRUE(model.markedIDs().empty());
    EXPECT_EQ(model.focusTick(), tick + 2); // reset, then once more once shown
    EXPECT_EQ(panel.lastFade, Duration(120));
    EXPECT_TRUE(panel.handler);

    controller.hide();
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(panel.handler) << "no key handler while hidden";
    controller.hide();
    EXPECT_EQ(closes, 1) << "hiding a hidden picker does not call onClose";

    controller.toggle();
    EXPECT_TRUE(panel.visible);
    controller.toggle();
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(closes, 2);
}

TEST_F(PopupControllerTest, LosingTheKeyboardClosesWithoutPasting)
{
    fillTexts({ "one" });
    controller.show();
    panel.onResignKey();
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(closes, 1);
    queue.advance(Duration(1000));
    EXPECT_EQ(pastes, 0);
    EXPECT_EQ(clipboardText(), std::nullopt);
}

// --- History keys ---

TEST_F(PopupControllerTest, ReturnPastesTheSelectedEntryAfterTheShortDelay)
{
    fillTexts({ "newest", "older", "oldest" });
    controller.show();
    EXPECT_TRUE(panel.press(kDown));
    EXPECT_TRUE(model.navigated());
    EXPECT_TRUE(panel.press(kReturn));

    EXPECT_FALSE(panel.visible) << "hidden before the paste";
    EXPECT_EQ(clipboardText(), "older");
    EXPECT_EQ(historyTexts(), (std::vector<std::string> { "older", "newest", "oldest" }))
        << "a use, not a new entry";
    queue.advance(Duration(59));
    EXPECT_EQ(pastes, 0);
    queue.advance(Duration(1));
    EXPECT_EQ(pastes, 1);
}

TEST_F(PopupControllerTest, ShiftReturnWritesOnlyThePlainTextOfARichEntry)
{
    const Bytes rtf { '{', '\\', 'r', 't', 'f', '1', ' ', 'b', '}' };
    fill({ { ClipContent::rich(rtf, "bold") } });
    for (const bool shift : { false, true }) {
        controller.show();
        panel.press(kReturn, shift ? KeyFlags(keyShift) : KeyFlags(0));
        EXPECT_EQ(clipboardText(), "bold");
        EXPECT_EQ(pasteboard.readData(PasteboardType::rtf).has_value(), !shift)
            << (shift ? "Shift+Return" : "Return");
    }
}

TEST_F(PopupControllerTest, MarkedEntriesArePastedJoinedInMarkingOrderAndRecorded)
{
    fillTexts({ "a", "b", "c", "d" });
    defaults.setValue(settings_key::multiPasteSeparator, std::string("comma"));
    controller.show();
    // Mark rows 3, 1, 2 (Tab moves down after marking).
    model.setSelected(2);
    EXPECT_TRUE(panel.press(kTab));
    model.setSelected(0);
    EXPECT_TRUE(panel.press(kTab, keyShift));
    EXPECT_TRUE(panel.press(kTab));
    ASSERT_EQ(model.markedIDs().size(), 3U);

    EXPECT_TRUE(panel.press(kReturn));
    EXPECT_EQ(clipboardText(), "c, a, b");
    EXPECT_EQ(historyTexts().front(), "c, a, b");
    EXPECT_EQ(store.items().size(), 5U);
    EXPECT_TRUE(model.markedIDs().empty());
    EXPECT_FALSE(panel.visible);
    queue.advance(Duration(60));
    EXPECT_EQ(pastes, 1);
}

TEST_F(PopupControllerTest, MarkedImagesOnlyPasteNothingAndKeepTheMarks)
{
    fill({ { ClipContent::image(HeaderOnlyImageCodec::png(4, 4)) }, { ClipContent::text("t") } });
    controller.show();
    model.setMarkedIDs({ store.items()[0].id });
    EXPECT_TRUE(panel.press(kReturn));
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(model.markedIDs().size(), 1U);
    EXPECT_EQ(clipboardText(), std::nullopt);
}

TEST_F(PopupControllerTest, HistoryKeyTable)
{
    // Each case starts from a fresh opening over "a", "b", "c" with row 0 selected.
    const struct {
        const char* what;
        std::uint16_t key;
        KeyFlags flags;
        const char* chars;
        bool consumed;
        std::vector<std::string> history; // afterwards
        int selected;
        bool open;
    } cases[] = {
        { "letter goes to the field", kLetterA, 0, "a", false, { "a", "b", "c" }, 0, true },
        { "Backspace edits the field", popup_key::backspace, 0, "", false, { "a", "b", "c" }, 0,
            true },
        { "Ctrl+Backspace deletes", popup_key::backspace, keyCommand, "", true, { "b", "c" }, 0,
            true },
        { "Ctrl+4 beyond the list", kLetterA, keyCommand, "4", true, { "a", "b", "c" }, 0, true },
        { "Alt+Tab is not a mark", kTab, keyOption, "", false, { "a", "b", "c" }, 0, true },
        { "Ctrl+Tab is not a mark", kTab, keyCommand, "\t", false, { "a", "b", "c" }, 0, true },
        { "Super+Tab is not a mark", kTab, keyControl, "", false, { "a", "b", "c" }, 0, true },
        { "Ctrl+other letter", kLetterA, keyCommand, "x", false, { "a", "b", "c" }, 0, true },
        { "Escape closes", kEscape, 0, "", true, { "a", "b", "c" }, 0, false },
        { "Ctrl+2 pastes row 2", kLetterA, keyCommand, "2", true, { "b", "a", "c" }, 0, false },
        { "Up at the top stays", popup_key::up, 0, "", true, { "a", "b", "c" }, 0, true },
    };
    for (const auto& c : cases) {
        store.clear();
        fillTexts({ "a", "b", "c" });
        controller.show();
        EXPECT_EQ(panel.press(c.key, c.flags, c.chars), c.consumed) << c.what;
        EXPECT_EQ(historyTexts(), c.history) << c.what;
        EXPECT_EQ(panel.visible, c.open) << c.what;
        if (c.open) {
            EXPECT_EQ(model.selected(), c.selected) << c.what;
        }
        controller.hide();
    }
}

TEST_F(PopupControllerTest, CtrlPPinsAndTheSelectionFollowsTheEntry)
{
    fillTexts({ "a", "b", "c" });
    controller.show();
    model.setSelected(2);
    EXPECT_TRUE(panel.press(kLetterA, keyCommand, "p"));
    EXPECT_EQ(historyTexts(), (std::vector<std::string> { "c", "a", "b" }));
    EXPECT_TRUE(store.items()[0].pinned);
    EXPECT_EQ(model.selected(), 0);
}

TEST_F(PopupControllerTest, EscapeClearsMarksFirstThenCloses)
{
    fillTexts({ "a", "b" });
    controller.show();
    panel.press(kTab);
    ASSERT_FALSE(model.markedIDs().empty());
    EXPECT_TRUE(panel.press(kEscape));
    EXPECT_TRUE(model.markedIDs().empty());
    EXPECT_TRUE(panel.visible);
    EXPECT_TRUE(panel.press(kEscape));
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(pastes, 0);
}

TEST_F(PopupControllerTest, AltReturnTransformsEvenWithMarksAndReturnPastesTheResult)
{
    fillTexts({ "hello world", "b" });
    controller.show();
    panel.press(kTab, 0);
    model.setSelected(0);
    EXPECT_TRUE(panel.press(kReturn, keyOption));
    ASSERT_TRUE(model.transformSource());

    // Every key is consumed in transform mode; typing changes nothing.
    EXPECT_TRUE(panel.press(kLetterA, 0, "x"));
    EXPECT_TRUE(panel.press(popup_key::backspace));
    EXPECT_EQ(model.query(), "");
    EXPECT_TRUE(panel.press(kDown));
    EXPECT_EQ(model.transformSelected(), 1);
    const auto expected = model.selectedTransformResult();
    ASSERT_TRUE(expected);

    EXPECT_TRUE(panel.press(popup_key::keypadEnter));
    EXPECT_EQ(clipboardText(), expected);
    EXPECT_EQ(historyTexts().front(), *expected) << "a transform result is recorded";
    queue.advance(Duration(60));
    EXPECT_EQ(pastes, 1);
}

TEST_F(PopupControllerTest, EscapeLeavesTransformModeWithQueryAndSelectionKept)
{
    fillTexts({ "hello world", "hello there" });
    controller.show();
    model.setQuery("hello");
    model.move(1);
    panel.press(kReturn, keyOption);
    panel.press(kDown);
    EXPECT_TRUE(panel.press(kEscape));
    EXPECT_FALSE(model.transformSource());
    EXPECT_EQ(model.transformSelected(), 0);
    EXPECT_EQ(model.query(), "hello");
    EXPECT_EQ(model.selected(), 1);
    EXPECT_TRUE(panel.visible);

    // Ctrl+digit picks a result directly; beyond the list nothing happens.
    panel.press(kReturn, keyOption);
    EXPECT_TRUE(panel.press(kLetterA, keyCommand, "9"));
    EXPECT_TRUE(panel.visible);
    const auto first = model.transformOptions().at(0).result;
    EXPECT_TRUE(panel.press(kLetterA, keyCommand, "1"));
    EXPECT_EQ(clipboardText(), first);
}

// --- Snippet keys ---

TEST_F(PopupControllerTest, SnippetIsExpandedPastedAndNotRecorded)
{
    fillTexts({ "entry" });
    addSnippet("Greeting", "Hi {{clipboard}} on {{date}}");
    addSnippet("Other", "other");
    pasteboard.copyTextFromOtherApp("Ann");
    controller.show();
    model.setQuery("/gree");
    const auto before = store.items().size();

    EXPECT_TRUE(panel.press(kReturn));
    EXPECT_EQ(clipboardText(), "Hi Ann on 2024-01-01");
    EXPECT_EQ(store.items().size(), before);
    store.poll();
    EXPECT_EQ(store.items().size(), before) << "the capture must not take the write for a copy";
    queue.advance(Duration(60));
    EXPECT_EQ(pastes, 1);
}

TEST_F(PopupControllerTest, SnippetKeyTable)
{
    addSnippet("One", "1");
    addSnippet("Two", "2");
    fillTexts({ "h" });
    controller.show();
    model.setQuery("/");
    EXPECT_TRUE(panel.press(kTab)) << "Tab does nothing in snippet mode";
    EXPECT_TRUE(model.markedIDs().empty());
    EXPECT_FALSE(panel.press(popup_key::backspace)) << "Backspace edits the field";
    EXPECT_TRUE(panel.press(popup_key::backspace, keyCommand));
    EXPECT_TRUE(panel.press(kLetterA, keyCommand, "p"));
    EXPECT_EQ(store.items().size(), 1U);
    EXPECT_FALSE(store.items()[0].pinned);
    EXPECT_TRUE(panel.press(kLetterA, keyCommand, "3"));
    EXPECT_TRUE(panel.visible);
    EXPECT_FALSE(panel.press(kLetterA, 0, "o"));

    EXPECT_TRUE(panel.press(kEscape));
    EXPECT_EQ(model.query(), "");
    EXPECT_TRUE(panel.visible);

    model.setQuery("/");
    EXPECT_TRUE(panel.press(kLetterA, keyCommand, "2"));
    EXPECT_EQ(clipboardText(), "2");
}

TEST_F(PopupControllerTest, ReturnWithoutSelectionHidesInHistoryButNotInSnippetMode)
{
    controller.show();
    model.setQuery("/nothing");
    EXPECT_TRUE(panel.press(kReturn));
    EXPECT_TRUE(panel.visible);
    model.setQuery("");
    EXPECT_TRUE(panel.press(kReturn));
    EXPECT_FALSE(panel.visible);
}

// --- Paste delays and settings ---

TEST_F(PopupControllerTest, AutoPasteOffOnlyWritesTheClipboard)
{
    defaults.setValue(settings_key::autoPaste, false);
    fillTexts({ "a" });
    controller.show();
    panel.press(kReturn);
    EXPECT_EQ(clipboardText(), "a");
    queue.advance(Duration(1000));
    EXPECT_EQ(pastes, 0);
}

TEST_F(PopupControllerTest, MenuChoicesWaitLongerForTheMenuToClose)
{
    fillTexts({ "a", "b" });
    addSnippet("S", "snippet text");
    controller.pick(store.items()[1].id);
    EXPECT_EQ(clipboardText(), "b");
    queue.advance(Duration(149));
    EXPECT_EQ(pastes, 0);
    queue.advance(Duration(1));
    EXPECT_EQ(pastes, 1);

    controller.pickSnippet(snippets.snippets()[0].id, Duration(10));
    EXPECT_EQ(clipboardText(), "snippet text");
    queue.advance(Duration(10));
    EXPECT_EQ(pastes, 2);

    controller.pick(Uuid::random());
    queue.advance(Duration(1000));
    EXPECT_EQ(pastes, 2);
    EXPECT_EQ(closes, 0) << "the hidden picker was not closed again";
}

TEST_F(PopupControllerTest, ReleaseToPasteNeedsNavigationAndTheSetting)
{
    fillTexts({ "a", "b" });
    controller.show();
    controller.releaseWhilePopup();
    EXPECT_TRUE(panel.visible) << "released without moving: stays open";

    panel.press(kDown);
    defaults.setValue(settings_key::releaseToPaste, false);
    controller.releaseWhilePopup();
    EXPECT_TRUE(panel.visible);

    defaults.setValue(settings_key::releaseToPaste, true);
    controller.releaseWhilePopup();
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(clipboardText(), "b");
}

TEST_F(PopupControllerTest, AScheduledPasteOutlivesAReopeningButNotTheController)
{
    fillTexts({ "a" });
    controller.show();
    panel.press(kReturn);
    controller.show();
    queue.advance(Duration(60));
    EXPECT_EQ(pastes, 1) << "not cancelled by the new opening";

    int orphanPastes = 0;
    {
        RecordingPopupPanel other;
        PopupController shortLived { { model, store, snippets, pasteboard, settings, queue, queue,
            other, [&] { ++orphanPastes; }, {} } };
        shortLived.show();
        other.press(kReturn);
    }
    queue.advance(Duration(60));
    EXPECT_EQ(orphanPastes, 0);
}

} // namespace
} // namespace wf
