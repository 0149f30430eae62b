/*
 * Drives a StatusMenu on top of the fixture's store, snippets, settings, pasteboard and queue, and
 * checks what it shows and what choosing an item does. A test fills the store and settings, builds
 * the menu with makeMenu(), opens it, and reads the items back as strings through describe() and
 * groups(). Rows are built at an opening, so a change made while the menu is closed can be checked
 * only after another open(). Pastes and pauses depend on the queue's clock, which the tests move
 * by hand. The last test does without the fixture and runs the real confirmation box.
 */
#include "core/app/history_menu.h"
#include "gui/menu_symbols.h"
#include "gui/status_menu.h"
#include "gui/tray_fixture.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <map>

namespace wf::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

class StatusMenuTest : public TrayFixture {
protected:
    // Replaces the menu of an earlier call. The actions are moved in, so callbacks must be set on
    // them before this call.
    StatusMenu& makeMenu(StatusMenu::Actions actions)
    {
        menu = std::make_unique<StatusMenu>(store, snippets, settings, queue, std::move(actions));
        return *menu;
    }
    StatusMenu& makeMenu() { return makeMenu(recordingActions()); }

    // What the user sees when the menu opens.
    void open()
    {
        // popup() returns at once, where exec() would block the test. Hiding the menu leaves the
        // rows of this opening in place, so they can still be read and triggered afterwards.
        menu->popup(QPoint(0, 0));
        menu->hide();
    }

    // The submenus below the header, in order.
    std::vector<QMenu*> groups() const
    {
        // Starts right after the header and stops at the first item without a submenu. For an
        // empty history that is the disabled "popup.empty" item, so the result is empty. The
        // pointers belong to the last opening: call this again after each open().
        std::vector<QMenu*> found;
        const auto all = menu->actions();
        for (auto at = all.indexOf(menu->historyHeader()) + 1; at < all.size(); ++at) {
            if (!all[at]->menu())
                break;
            found.push_back(all[at]->menu());
        }
        return found;
    }

    // Works on a local copy, so update() is needed to bring the title, text and folder into the
    // store. An empty folder puts the snippet directly on the top level of the snippet menu.
    Snippet addSnippet(const std::string& title, const std::string& text, const std::string& folder)
    {
        Snippet snippet = snippets.add();
        snippet.title = title;
        snippet.text = text;
        snippet.folder = folder;
        snippets.update(snippet);
        return snippet;
    }

    std::optional<std::string> clipboardText() const { return pasteboard.offer().string; }

    // Being a member of the derived class, the menu is destroyed before the fixture's objects it
    // was built from.
    std::unique_ptr<StatusMenu> menu;
};

// ---- Structure ----------------------------------------------------------------------------

struct StructureCase {
    const char* name;
    bool commands; // the shell offers its windows
    // Matters only with commands set, because the callback that reports it is installed only then.
    bool permissionMissing;
    // One line for each item as describe() writes it: "---" is a separator, " >" marks a submenu,
    // " (disabled)" a dead item, and a shortcut follows a tab.
    Lines expected;
};

class StatusMenuStructureTest : public StatusMenuTest,
                                public testing::WithParamInterface<StructureCase> { };

// Compares the whole menu with the expected lines, then triggers each visible command and checks
// that exactly its own callback ran.
TEST_P(StatusMenuStructureTest, ItemsInTheDesignsOrderWithoutDeadOnes)
{
    const auto& c = GetParam();
    std::vector<std::string> called;
    auto actions = recordingActions();
    if (c.commands) {
        actions.permissionMissing = [&] { return c.permissionMissing; };
        // Each pair holds the address of a callback in the local actions and the name it will
        // record. The callbacks are written through these pointers before actions is moved into
        // the menu.
        for (auto [slot, name] :
            std::initializer_list<std::pair<std::function<void()>*, const char*>> {
                { &actions.openGuide, "guide" }, { &actions.openPermissionPage, "permission" },
                { &actions.openPicker, "picker" }, { &actions.openSettings, "settings" },
                { &actions.checkForUpdates, "updates" }, { &actions.openSnippetEditor, "editor" } })
            *slot = [&called, name = std::string(name)] { called.push_back(name); };
    }
    makeMenu(std::move(actions));
    open();

    EXPECT_EQ(describe(menu.get()), c.expected);
    // With no snippets stored, the submenu holds one disabled placeholder instead of being empty.
    EXPECT_EQ(describe(menu->snippetMenu()), Lines { "menu.noSnippets (disabled)" });
    EXPECT_EQ(describe(menu->pauseSubmenu()),
        (Lines { "menu.pause.15", "menu.pause.60", "menu.pause.manual" }));

    // Each command reaches its own window.
    const std::map<std::string, std::string> windows { { "menu.guide", "guide" },
        { "menu.permission", "permission" }, { "menu.openPopup", "picker" },
        { "menu.settings", "settings" }, { "menu.checkUpdates", "updates" },
        { "menu.snippets", "editor" } };
    for (QAction* action : menu->actions()) {
        const auto window = windows.find(action->text().toStdString());
        // Items that are not in the map, such as "menu.clear" and the separators, are passed over,
        // and so is a permission item that is hidden.
        if (window == windows.end() || !action->isVisible())
            continue;
        // Emptied before each trigger, so the comparison also fails when a command calls two
        // windows or the same one twice.
        called.clear();
        action->trigger();
        EXPECT_EQ(called, Lines { window->second });
    }
    item(menu.get(), "menu.quit")->trigger();
    EXPECT_EQ(quits, 1);
}

// The first case has neither guide nor permission item, and then no separator may be left over at
// the top. The other two differ only in the "menu.permission" line.
INSTANTIATE_TEST_SUITE_P(Cases, StatusMenuStructureTest,
    testing::Values(
        StructureCase { "WindowsNotThereYet", false, false,
            { "menu.history (disabled)", "popup.empty (disabled)", "---", "menu.snippetsMenu >",
                "---", "menu.pause >", "menu.clear", "---", "menu.quit\tCtrl+Q" } },
        StructureCase { "AllWindowsPermissionMissing", true, true,
            { "menu.guide", "menu.permission", "---", "menu.history (disabled)",
                "popup.empty (disabled)", "---", "menu.snippetsMenu >", "menu.openPopup", "---",
                "menu.pause >", "menu.settings\tCtrl+,", "menu.checkUpdates", "menu.snippets",
                "menu.clear", "---", "menu.quit\tCtrl+Q" } },
        StructureCase { "AllWindowsPermissionGranted", true, false,
            { "menu.guide", "---", "menu.history (disabled)", "popup.empty (disabled)", "---",
                "menu.snippetsMenu >", "menu.openPopup", "---", "menu.pause >",
                "menu.settings\tCtrl+,", "menu.checkUpdates", "menu.snippets", "menu.clear", "---",
                "menu.quit\tCtrl+Q" } }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- History rows -------------------------------------------------------------------------

struct GroupCase {
    const char* name;
    int entries;
    // Stored as menuHistoryCount: the most entries shown over all groups together.
    std::int64_t count;
    // Stored as menuGroupSize: the rows one submenu takes before the next begins.
    std::int64_t size;
    Lines titles;
};

class StatusMenuGroupTest : public StatusMenuTest,
                            public testing::WithParamInterface<GroupCase> { };

// Counts down from the newest entry through all groups. With 25 entries, a count of 20 and a size
// of 10, "1 - 10" holds entries 25 to 16 and "11 - 20" holds 15 to 6.
TEST_P(StatusMenuGroupTest, RowsAreNumberedWithinEachGroup)
{
    const auto& c = GetParam();
    defaults.setValue("menuHistoryCount", c.count);
    defaults.setValue("menuGroupSize", c.size);
    for (int i = 1; i <= c.entries; ++i)
        copy("entry " + std::to_string(i));
    makeMenu();
    open();

    const auto found = groups();
    Lines titles;
    for (const QMenu* group : found)
        titles.push_back(group->title().toStdString());
    EXPECT_EQ(titles, c.titles);

    // Newest first across the groups; digits 1-9 restart in each group, the tenth row has none.
    int next = c.entries;
    for (const QMenu* group : found) {
        Lines expected;
        for (int row = 1; row <= static_cast<int>(group->actions().size()); ++row) {
            std::string line = "entry " + std::to_string(next--);
            if (row <= 9)
                line += "\t" + std::to_string(row);
            expected.push_back(line);
        }
        EXPECT_EQ(describe(group), expected) << group->title().toStdString();
    }
    // Catches missing rows, which the loop alone would not notice. 25 entries with 20 shown leave
    // next at 25 - 20 = 5, and 7 entries with room for 20 leave it at 0.
    EXPECT_EQ(next, c.entries - std::min<int>(c.entries, c.count));
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusMenuGroupTest,
    testing::Values(GroupCase { "MoreEntriesThanShown", 25, 20, 10, { "1 - 10", "11 - 20" } },
        GroupCase { "ShortLastGroup", 7, 20, 5, { "1 - 5", "6 - 7" } }),
    [](const auto& info) { return std::string(info.param.name); });

// Alternates changes to the store with openings, to show that the rows are a snapshot taken when
// the menu opens.
TEST_F(StatusMenuTest, EachOpeningShowsTheHistoryOfThatMoment)
{
    makeMenu();
    copy("one");
    copy("two");
    open();
    ASSERT_EQ(groups().size(), 1u);
    EXPECT_EQ(describe(groups()[0]), (Lines { "two\t1", "one\t2" }));

    copy("three");
    EXPECT_EQ(describe(groups()[0]).size(), 2u) << "no rebuild while closed";
    open();
    ASSERT_EQ(groups().size(), 1u) << "the rows of the last opening are gone";
    EXPECT_EQ(describe(groups()[0]), (Lines { "three\t1", "two\t2", "one\t3" }));
    EXPECT_EQ(remembered, 2) << "the paste target is taken at every opening";

    store.clear();
    open();
    EXPECT_TRUE(groups().empty());
    // These actions offer no guide or permission item, so the header is at index 0 and the
    // placeholder right behind it.
    EXPECT_EQ(describe(menu.get())[1], "popup.empty (disabled)");
}

// Entry text is the user's: an '&' must not become a mnemonic, a tab not the shortcut column.
// A language chosen in the settings relabels the menu at once (the shell refreshes it), not only
// at the next start: every fixed item, the submenus' titles and items, and the rebuilt rows.
TEST_F(StatusMenuTest, ALanguageChangeRelabelsEveryItem)
{
    auto actions = recordingActions();
    // Commands without a callback are not listed, so each gets an empty one here to have its label
    // checked too.
    for (auto* slot : { &actions.openGuide, &actions.openPermissionPage, &actions.openPicker,
             &actions.openSettings, &actions.checkForUpdates, &actions.openSnippetEditor })
        *slot = [] {};
    makeMenu(std::move(actions));
    open();
    const auto keys = describe(menu.get());

    L10n::lookup = [](std::string_view key) {
        return key == "menu.resumeIn" ? std::string("Reprendre") : "fr:" + std::string(key);
    };
    // No open() follows, so the new labels must come from refresh() itself.
    menu->refresh();
    auto expected = keys;
    // Only the label is translated, so the prefix goes in front and the rest of the line stays:
    // "menu.quit\tCtrl+Q" becomes "fr:menu.quit\tCtrl+Q". Separators have no label.
    for (std::string& line : expected) {
        if (line != "---")
            line = "fr:" + line;
    }
    EXPECT_EQ(describe(menu.get()), expected);
    EXPECT_EQ(describe(menu->pauseSubmenu()),
        (Lines { "fr:menu.pause.15", "fr:menu.pause.60", "fr:menu.pause.manual" }));
    EXPECT_EQ(describe(menu->snippetMenu()), Lines { "fr:menu.noSnippets (disabled)" });
}

TEST_F(StatusMenuTest, EntryTextIsShownAsItIs)
{
    // The '&' must come out doubled, which Qt draws as a single one, and the tab as a space.
    copy("Tom & Jerry\there");
    addSnippet("R&D", "x", "Q&A");
    makeMenu();
    open();
    const QAction* row = groups().at(0)->actions().at(0);
    // Qt reads a single '&' as the mark of a mnemonic for the character after it. An empty
    // sequence shows that none is left in the row.
    EXPECT_TRUE(QKeySequence::mnemonic(row->text()).isEmpty()) << row->text().toStdString();
    EXPECT_EQ(row->text().replace("&&", "&").toStdString(), "Tom & Jerry here");
    // describe() gives the raw item text, so the doubled '&' is visible in the expected lines.
    EXPECT_EQ(describe(menu->snippetMenu()), Lines { "Q&&A >" });
    EXPECT_EQ(describe(menu->snippetMenu()->actions().at(0)->menu()), Lines { "R&&D" });
}

// Renders at 16 by 16 with a pixel ratio of 1, so the result does not depend on the screen. The
// middle pixel lies inside a swatch or thumbnail even if there is a margin around it. A null icon
// gives an invalid colour, which equals none of the expected ones.
QColor centre(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(16, 16), 1.0).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Encodes a one-colour picture in memory. The buffer writes straight into data, which is then
// copied into the returned bytes.
Bytes pngOf(const QColor& color, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

// Adds one entry of each kind. Rows run newest first, so they come in the reverse order: plain
// text, colour, link, secret, image.
TEST_F(StatusMenuTest, RowPictures)
{
    store.add(ClipContent::image(pngOf(QColor(0, 0, 255), 80, 40)), std::nullopt);
    copy("sk-abcdefghij0123456789XYZ"); // a secret
    pasteboard.copyFromOtherApp({ .url = "https://example.org/" });
    // Makes the store pick up the URL now, before the next copy replaces it on the pasteboard.
    store.poll();
    copy("#ff0000");
    copy("plain words");
    store.togglePin(store.items().front().id); // "plain words"
    makeMenu();
    // The symbols are drawn in the menu's text colour, so the icons to compare with must be made
    // with the same one.
    const QColor ink = menu->palette().color(QPalette::WindowText);
    // QIcon has no comparison of its own, so the rendered pixels are compared.
    auto same = [](const QIcon& a, const QIcon& b) {
        return a.pixmap(QSize(16, 16), 1.0).toImage() == b.pixmap(QSize(16, 16), 1.0).toImage();
    };

    open();
    const auto rows = groups().at(0)->actions();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0]->text().toStdString(), std::string("plain words") + HistoryMenu::kPinMark);
    EXPECT_TRUE(rows[0]->icon().isNull()) << "plain text has no picture";
    EXPECT_EQ(centre(rows[1]->icon()), QColor(255, 0, 0)) << "colour swatch";
    EXPECT_TRUE(same(rows[2]->icon(), MenuSymbols::icon("link", ink)));
    EXPECT_TRUE(same(rows[3]->icon(), MenuSymbols::icon("lock.fill", ink)));
    // Makes the two checks above meaningful: they would also pass if both symbols were drawn
    // alike, for instance as blanks.
    EXPECT_FALSE(same(rows[3]->icon(), MenuSymbols::icon("link", ink)));
    EXPECT_EQ(centre(rows[4]->icon()), QColor(0, 0, 255)) << "thumbnail";

    // Runs only when the variable names a directory, and saves pictures of the menus there for a
    // person to look at. Nothing is checked here. The snippets only give the submenu something to
    // show.
    if (const QByteArray dir = qgetenv("WRENFOLD_TEST_PICTURES"); !dir.isEmpty()) {
        addSnippet("loose", "1", "");
        addSnippet("greeting", "2", "Letters");
        open();
        menu->grab().save(QDir(dir).filePath("menu.png"));
        groups().at(0)->grab().save(QDir(dir).filePath("menu-group.png"));
        menu->snippetMenu()->grab().save(QDir(dir).filePath("menu-snippets.png"));
    }

    defaults.setValue("colorPreview", false);
    open();
    // The groups are fetched again because the opening has rebuilt the rows. The colour entry is
    // still the second row, now without its swatch.
    EXPECT_TRUE(groups().at(0)->actions().at(1)->icon().isNull());
}

// ---- Choosing -----------------------------------------------------------------------------

class StatusMenuPasteTest : public StatusMenuTest, public testing::WithParamInterface<bool> {
protected:
    // Chooses `item`; then how long after the choice each paste came, with the time running on.
    std::vector<Duration> pastesAfterChoosing(QAction* item)
    {
        // Taken before the trigger, so the results are delays counted from the choice, whatever
        // the clock showed.
        const TimePoint chosen = queue.now();
        item->trigger();
        // Runs well past the expected 150 ms, so that a second or late paste would show up in the
        // result as well.
        queue.advance(Duration(1000));
        std::vector<Duration> after;
        for (const TimePoint at : pastes)
            after.push_back(std::chrono::duration_cast<Duration>(at - chosen));
        return after;
    }
};

// Runs with autoPaste on and off. The clipboard is written in both cases; only the paste after 150
// ms depends on the setting.
TEST_P(StatusMenuPasteTest, ARowIsWrittenAsAUseAndPastedOnceTheMenuIsGone)
{
    const bool autoPaste = GetParam();
    defaults.setValue("autoPaste", autoPaste);
    copy("a");
    copy("b");
    copy("c");
    makeMenu();
    open();
    // The picker's controller pastes it, after its wait for a menu to close; the hidden picker
    // is not closed again.
    const auto pasted = pastesAfterChoosing(groups().at(0)->actions().at(2)); // "a"
    EXPECT_EQ(pasted, autoPaste ? std::vector<Duration> { 150ms } : std::vector<Duration> {});
    EXPECT_EQ(panel.presents, 0);

    EXPECT_EQ(clipboardText(), "a");
    ASSERT_EQ(store.items().size(), 3u) << "a use, not a new entry";
    // The chosen entry moves to the front, from the order c, b, a to a, c, b.
    EXPECT_EQ(store.items()[0].plainText(), "a");
    // Lets the store look at the pasteboard after the menu's own write, which must not come back
    // as a fourth entry.
    store.poll();
    EXPECT_EQ(store.items().size(), 3u) << "the write is not taken for a copy";
}

TEST_P(StatusMenuPasteTest, ASnippetIsExpandedAndNotRecorded)
{
    const bool autoPaste = GetParam();
    defaults.setValue("autoPaste", autoPaste);
    // Provides the text for the {{clipboard}} placeholder, so "Dear {{clipboard}}," becomes "Dear
    // Ann,".
    copy("Ann");
    addSnippet("greeting", "Dear {{clipboard}},", "Letters");
    makeMenu();
    open();
    QMenu* folder = item(menu->snippetMenu(), "Letters")->menu();
    ASSERT_NE(folder, nullptr);
    const auto pasted = pastesAfterChoosing(item(folder, "greeting"));
    EXPECT_EQ(pasted, autoPaste ? std::vector<Duration> { 150ms } : std::vector<Duration> {});

    EXPECT_EQ(clipboardText(), "Dear Ann,");
    // The expanded text is on the clipboard now, yet polling must leave "Ann" as the only entry.
    store.poll();
    ASSERT_EQ(store.items().size(), 1u);
    EXPECT_EQ(store.items()[0].plainText(), "Ann");
}

INSTANTIATE_TEST_SUITE_P(AutoPaste, StatusMenuPasteTest, testing::Bool(),
    [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_F(StatusMenuTest, AnEntryGoneWhileTheMenuWasOpenIsNotPasted)
{
    copy("secret soon gone");
    copy("other");
    makeMenu();
    open();
    // Newest first, so index 1 is the older entry, the same one that items()[1] names in the
    // removal below.
    QAction* row = groups().at(0)->actions().at(1);
    store.remove(store.items()[1].id);
    // The change count reveals any write, even one that leaves the same text. It is read after the
    // removal, so only the trigger can alter it.
    const auto before = pasteboard.changeCount();
    row->trigger();
    queue.advance(Duration(1000));
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_TRUE(pastes.empty());
}

// The snippets are added in the reverse of the expected order, so an order of insertion would
// fail.
TEST_F(StatusMenuTest, SnippetsWithoutFolderComeFirstThenFoldersInNameOrder)
{
    addSnippet("in b", "1", "b");
    addSnippet("in A", "2", "A");
    addSnippet("loose", "3", "");
    makeMenu();
    open();
    EXPECT_EQ(describe(menu->snippetMenu()), (Lines { "loose", "A >", "b >" }));
}

// The digits shown on the rows and Ctrl+Q work while the menu is open, although a tray menu
// belongs to no window that Qt would dispatch shortcuts for.
TEST_F(StatusMenuTest, ShownShortcutsWorkWhileTheMenuIsOpen)
{
    for (const char* text : { "e1", "e2", "e3", "e4" })
        copy(text);
    makeMenu();
    // Each case sends one key press. The modifiers decide: keypad and Shift still count as a plain
    // digit, while Ctrl with a digit does nothing and Q quits only with Ctrl.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool toGroup; // sent to the open group submenu, else to the top menu
        int row; // 1-based row expected on the clipboard; 0: nothing written
        int quits;
    } cases[] = {
        { "digit", Qt::Key_3, Qt::NoModifier, true, 3, 0 },
        { "keypad digit", Qt::Key_1, Qt::KeypadModifier, true, 1, 0 },
        { "shifted digit (AZERTY)", Qt::Key_2, Qt::ShiftModifier, true, 2, 0 },
        { "digit past the rows", Qt::Key_7, Qt::NoModifier, true, 0, 0 },
        { "digit with Ctrl", Qt::Key_1, Qt::ControlModifier, true, 0, 0 },
        { "Ctrl+Q in the group", Qt::Key_Q, Qt::ControlModifier, true, 0, 1 },
        { "Ctrl+Q on top", Qt::Key_Q, Qt::ControlModifier, false, 0, 1 },
        { "Q alone", Qt::Key_Q, Qt::NoModifier, false, 0, 0 },
    };
    for (const auto& c : cases) {
        // A known text on the clipboard makes it possible to tell that a key wrote nothing.
        pasteboard.copyTextFromOtherApp("unchanged");
        quits = 0;
        open();
        QMenu* group = groups().at(0);
        // Read from the row itself and before the key is sent, because a chosen entry moves to the
        // front and so the texts behind the digits change from case to case.
        const std::string expected = c.row == 0
            ? "unchanged"
            : group->actions().at(c.row - 1)->text().section('\t', 0, 0).toStdString();
        QWidget* target = c.toGroup ? static_cast<QWidget*>(group) : menu.get();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        // Hands the event directly to the widget and returns when it has been handled, so the
        // menus must deal with the key themselves, without Qt's shortcut dispatch.
        QCoreApplication::sendEvent(target, &press);
        EXPECT_EQ(clipboardText(), expected) << c.name;
        EXPECT_EQ(quits, c.quits) << c.name;
    }
}

// ---- Pause --------------------------------------------------------------------------------

TEST_F(StatusMenuTest, PauseItemBecomesResumeWithTheMinutesLeft)
{
    makeMenu();
    const struct {
        const char* name;
        const char* choice;
        Duration wait;
        // Minutes are rounded up. 50 s into 15 minutes leaves 14 min 10 s, shown as 15; 59 min 40
        // s into an hour leaves 20 s, shown as 1. A pause without an end shows no minutes.
        std::string title;
    } cases[] = {
        { "15 minutes", "menu.pause.15", 50s, "Resume (15 min)" },
        { "an hour, almost over", "menu.pause.60", 59min + 40s, "Resume (1 min)" },
        { "until resumed", "menu.pause.manual", 2h, "menu.resume" },
    };
    for (const auto& c : cases) {
        open();
        item(menu->pauseSubmenu(), c.choice)->trigger();
        // Moves the clock while the menu is closed; the title is worked out again at the next
        // opening.
        queue.setNow(queue.now() + c.wait);
        open();
        EXPECT_EQ(menu->pauseItem()->text().toStdString(), c.title) << c.name;
        // A paused menu must have no submenu here, so that a click on the item resumes directly.
        // The submenu is attached again once recording goes on.
        EXPECT_EQ(menu->pauseItem()->menu(), nullptr) << c.name;

        menu->pauseItem()->trigger();
        EXPECT_EQ(store.recordingPause(), std::nullopt) << c.name;
        open();
        EXPECT_EQ(menu->pauseItem()->text().toStdString(), "menu.pause") << c.name;
        EXPECT_EQ(menu->pauseItem()->menu(), menu->pauseSubmenu()) << c.name;
    }
}

// ---- Clear --------------------------------------------------------------------------------

TEST_F(StatusMenuTest, ClearAsksFirstWhenConfirmationIsOn)
{
    makeMenu();
    const struct {
        const char* name;
        bool confirm;
        bool answer;
        int asks;
        // Clearing keeps pinned entries, so 1 is the pinned one alone and 3 means that nothing was
        // removed.
        std::size_t left;
    } cases[] = {
        { "cancelled", true, false, 1, 3 },
        { "confirmed", true, true, 1, 1 },
        { "no confirmation", false, false, 0, 1 },
    };
    for (const auto& c : cases) {
        // Entries are removed one by one because the pinned entry of the previous case survives a
        // clear.
        while (!store.items().empty())
            store.remove(store.items()[0].id);
        copy("pinned");
        store.togglePin(store.items()[0].id);
        copy("x");
        copy("y");
        defaults.setValue("confirmClear", c.confirm);
        clearAnswer = c.answer;
        asked = 0;
        item(menu.get(), "menu.clear")->trigger();
        EXPECT_EQ(asked, c.asks) << c.name;
        EXPECT_EQ(store.items().size(), c.left) << c.name;
    }
}

// The real confirmation: its texts, clear as the default button, and only clear goes on.
TEST(ClearConfirmationTest, OnlyTheClearButtonGoesOn)
{
    // The lookup is global and there is no fixture here, so the test puts the old one back itself
    // at the end.
    const auto saved = L10n::lookup;
    L10n::lookup = [](std::string_view key) { return std::string(key); };
    for (const bool pressClear : { false, true }) {
        bool checked = false;
        // The confirmation blocks until a button is pressed, so the timer is set beforehand and
        // fires inside the box's own event loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), "alert.clear.title");
            EXPECT_EQ(box->informativeText(), "alert.clear.body");
            // The default button is the one Enter presses, and the escape button below is the one
            // Esc presses.
            auto* clear = qobject_cast<QPushButton*>(box->defaultButton());
            ASSERT_NE(clear, nullptr);
            EXPECT_EQ(clear->text(), "alert.clear.ok");
            QAbstractButton* cancel = box->escapeButton();
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), "alert.cancel");
            // An ASSERT in here leaves only the lambda, so this flag tells the test body that all
            // the buttons were found. It is set before the click, which ends the box.
            checked = true;
            (pressClear ? static_cast<QAbstractButton*>(clear) : cancel)->click();
        });
        EXPECT_EQ(askToClearHistory(), pressClear);
        EXPECT_TRUE(checked);
    }
    L10n::lookup = saved;
}

} // namespace
} // namespace wf::test
