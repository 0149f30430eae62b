/*
 * Drives the tray on a real X desktop, with the clipboard, the Qt queue and the XTEST pastes being
 * the real ones, while the settings live in memory and the picker's window is a recording double.
 * SetUp builds the parts from the bottom up, and install() ties the menu's actions to the
 * controller and the synthesizer. A choice then travels from the menu through the controller to
 * the clipboard, and from there as a synthetic paste into the window that was remembered. What the
 * desktop does takes time, so the tests poll with waitUntil, and they skip where the desktop lacks
 * a tray or XTEST.
 */
#include "core/base/notification_center.h"
#include "core/config/l10n.h"
#include "core/config/log.h"
#include "core/config/settings.h"
#include "core/history/clipboard_store.h"
#include "core/snippets/snippet_store.h"
#include "gui/tray.h"
#include "gui/tray_fixture.h" // SilentTextRecognizer
#include "integration/desktop_support.h"
#include "platform/linux/qt_image_codec.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/x11_paste_synthesizer.h"
#include "platform/linux/x11_pasteboard.h"
#include "support/memory_defaults.h"

#include <QApplication>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <mutex>

namespace wf::test {
namespace {

// The real parts: the X11 clipboard, the Qt main queue, the system clock, XTEST pastes.
class TrayDesktopTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip here ends SetUp early: the test body does not run, but TearDown still does, with
        // the parts below unset.
        if (!qApp)
            GTEST_SKIP() << "no X display (run through scripts/with-desktop)";
        m_savedLookup = L10n::lookup;
        // Each title reads as its key, so no language table can change what the menu shows.
        L10n::lookup = [](std::string_view key) { return std::string(key); };
        queue = std::make_unique<QtMainQueue>();
        pasteboard = std::make_unique<X11Pasteboard>();
        // The order of these lines matters: each part dereferences pointers filled above it.
        store = std::make_unique<ClipboardStore>(
            *pasteboard, settings, codec, [] { return ClipboardStore::FrontApp {}; }, clock, *queue,
            recognizer, nullptr);
        snippets = std::make_unique<SnippetStore>(std::nullopt, clock);
        synthesizer = std::make_unique<X11PasteSynthesizer>(*queue);
        model = std::make_unique<PopupModel>(*store, *snippets, *pasteboard, clock);
        // The paste callback captures the fixture and reads the synthesizer when a paste is due.
        // Duration(0) asks for the paste without an extra delay.
        controller = std::make_unique<PopupController>(
            PopupController::Dependencies { *model, *store, *snippets, *pasteboard, settings, clock,
                *queue, panel, [this] { synthesizer->postPaste(Duration(0)); }, {} });
    }
    void TearDown() override
    {
        // After a skip m_savedLookup was never assigned, so it must not be written back.
        if (qApp)
            L10n::lookup = m_savedLookup;
    }

    // Only the four actions set here are wired; the optional ones, such as confirmClear, stay
    // empty. Both kinds of choice go through the controller, so the test covers the same path for
    // history rows and snippets.
    std::unique_ptr<Tray> install()
    {
        StatusMenu::Actions actions;
        actions.rememberFrontWindow = [this] { synthesizer->rememberFrontWindow(); };
        actions.pick = [this](const Uuid& id) { controller->pick(id); };
        actions.pickSnippet = [this](const Uuid& id) { controller->pickSnippet(id); };
        actions.quit = [] {};
        return Tray::install({ *store, *snippets, settings, clock, std::move(actions) });
    }

    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    SystemClock clock;
    QtImageCodec codec;
    SilentTextRecognizer recognizer;
    // Members are destroyed in reverse order, so the controller and the model go before the
    // stores, the clipboard and the queue they were built on.
    std::unique_ptr<QtMainQueue> queue;
    std::unique_ptr<X11Pasteboard> pasteboard;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<SnippetStore> snippets;
    std::unique_ptr<X11PasteSynthesizer> synthesizer;
    // The menu's choices are pasted by the picker's controller, as in the application.
    RecordingPopupPanel panel;
    std::unique_ptr<PopupModel> model;
    std::unique_ptr<PopupController> controller;

private:
    L10n::LookupFunction m_savedLookup;
};

TEST_F(TrayDesktopTest, IconIsShownInThePanelWithoutWarning)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "the desktop offers no system tray";
    // The mutex guards the list should a message be logged from another thread.
    std::vector<std::string> warnings;
    std::mutex mutex;
    log::setSink([&](log::Level level, std::string_view message) {
        std::lock_guard lock(mutex);
        if (level >= log::Level::warning)
            warnings.emplace_back(message);
    });
    auto tray = install();
    EXPECT_TRUE(tray->trayIcon().isVisible());
    // The geometry stays empty until the panel has taken the icon in, which happens some time
    // after install() returns.
    EXPECT_TRUE(waitUntil([&] { return !tray->trayIcon().geometry().isEmpty(); }))
        << "the panel embedded the icon";
    // The sink holds references to the local list and mutex, so it is removed before they go out
    // of scope.
    log::setSink({});
    // The message is evaluated only on failure, so front() is never called on an empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

// Choosing from the menu puts the text on the clipboard, and the automatic paste lands in the
// window that had the keyboard before the menu opened.
TEST_F(TrayDesktopTest, ChoiceIsPastedIntoTheWindowThatHadFocus)
{
    if (!synthesizer->isAvailable())
        GTEST_SKIP() << "the X server offers no XTEST";
    store->add(ClipContent::text("from the history"), std::nullopt);
    // add() hands back a value to edit; the title and text reach the store through update().
    Snippet snippet = snippets->add();
    snippet.title = "sign-off";
    snippet.text = "from a snippet";
    snippets->update(snippet);
    auto tray = install();

    // The items are functions because each action is looked up once the menu is open, not when
    // this table is built.
    const struct {
        const char* name;
        std::function<QAction*()> item;
        QString pasted;
    } cases[] = {
        { "history row",
            [&] {
                const auto all = tray->menu().actions();
                // The row after the header is a submenu, and its first action is the one entry
                // added above.
                const auto header = all.indexOf(tray->menu().historyHeader());
                return all.at(header + 1)->menu()->actions().at(0);
            },
            "from the history" },
        { "snippet", [&] { return item(tray->menu().snippetMenu(), "sign-off"); },
            "from a snippet" },
    };
    for (const auto& c : cases) {
        // A new window for each case starts with an empty field, so text from the case before
        // cannot pass for this one's.
        QWidget window;
        window.setWindowTitle("paste target");
        auto* field = new QLineEdit(&window);
        (new QVBoxLayout(&window))->addWidget(field);
        window.resize(300, 80);
        window.show();
        window.activateWindow();
        field->setFocus();
        // The window manager grants focus asynchronously. Opening the menu earlier would have some
        // other window remembered as the target.
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow() && field->hasFocus(); }))
            << c.name;

        tray->menu().popup(QPoint(600, 300));
        ASSERT_TRUE(waitUntil([&] { return tray->menu().isVisible(); })) << c.name;
        QAction* choice = c.item();
        ASSERT_NE(choice, nullptr) << c.name;
        // The menu is hidden first, as a real choice would do, so that it no longer holds the
        // keyboard when the paste arrives. trigger() then runs the action without a mouse.
        tray->menu().hide();
        choice->trigger();

        // The text shows up only after the synthetic keys have reached the field and it has read
        // the clipboard, so this waits too.
        EXPECT_TRUE(waitUntil([&] { return field->text() == c.pasted; }))
            << c.name << ": field holds \"" << field->text().toStdString() << "\"";
        EXPECT_EQ(pasteboard->readString(PasteboardType::string), c.pasted.toStdString()) << c.name;
    }
}

} // namespace
} // namespace wf::test
