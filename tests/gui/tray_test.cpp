/*
 * Checks the tray's icon and its lifetime without a panel, over the in-memory stores and the
 * manual queue of the fixture. The tests change the pause, the permission or the palette, and
 * compare both the style the tray reports and the pixels of its icon with a fresh rendering. One
 * test covers a platform with no system tray, where the menu has to keep working.
 */
#include "core/config/log.h"
#include "gui/menu_bar_icon_image.h"
#include "gui/tray.h"
#include "gui/tray_fixture.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <mutex>

namespace wf::test {
namespace {

using MenuBarIcon::Style;

class TrayTest : public TrayFixture {
protected:
    // The manual queue is passed as the clock, so time moves only when a test moves it.
    std::unique_ptr<Tray> install(StatusMenu::Actions actions)
    {
        return Tray::install({ store, snippets, settings, queue, std::move(actions) });
    }

    // The icon as the panel would show it at 18 pixels.
    static QImage shown(Tray& tray)
    {
        // Converted to one fixed pixel format, because images of different formats do not compare
        // equal.
        return tray.trayIcon()
            .icon()
            .pixmap(QSize(18, 18), 1.0)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    static QImage drawn(Style style, const QColor& color)
    {
        return MenuBarIcon::render(style, color, 1);
    }
};

TEST_F(TrayTest, WithoutATrayTheApplicationGoesOnAndSaysSoOnce)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this platform offers a system tray";
    // Messages of every level are kept, so a size of one below also proves that nothing else was
    // logged.
    std::vector<std::pair<log::Level, std::string>> logged;
    std::mutex mutex;
    log::setSink([&](log::Level level, std::string_view message) {
        std::lock_guard lock(mutex);
        logged.emplace_back(level, std::string(message));
    });
    auto tray = install(recordingActions());
    // Gives anything posted during install() a chance to log before the sink is removed.
    QCoreApplication::processEvents();
    log::setSink({});

    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].first, log::Level::warning);
    EXPECT_NE(logged[0].second.find("no system tray"), std::string::npos);
    EXPECT_FALSE(tray->trayIcon().isVisible());
    EXPECT_EQ(tray->trayIcon().toolTip(), "Wrenfold");

    // The menu (and so the rest of the application) still works.
    copy("still recorded");
    tray->menu().refresh();
    // One recorded copy gives one group, from row 1 to row 1; describe() adds the " >" because the
    // group is a submenu.
    EXPECT_EQ(describe(&tray->menu()).at(1), "1 - 1 >");
}

TEST_F(TrayTest, IconFollowsThePauseAndThePermission)
{
    bool missing = false;
    auto actions = recordingActions();
    // Reads the local by reference, so flipping it below changes the answer at the next
    // updateIcon().
    actions.permissionMissing = [&] { return missing; };
    auto tray = install(std::move(actions));
    const QColor ink = MenuBarIcon::foregroundColor();
    EXPECT_EQ(tray->style(), Style::normal);
    EXPECT_EQ(shown(*tray), drawn(Style::normal, ink));

    // A pause redraws the icon by itself, whichever way it is set.
    store.pauseRecording(15);
    EXPECT_EQ(tray->style(), Style::paused);
    EXPECT_EQ(shown(*tray), drawn(Style::paused, ink));
    tray->menu().resumeChosen();
    EXPECT_EQ(tray->style(), Style::normal);
    tray->menu().pauseChosen(-1);
    EXPECT_EQ(tray->style(), Style::paused);

    // A missing permission outranks the pause; the shell reports permission changes.
    missing = true;
    tray->updateIcon();
    EXPECT_EQ(tray->style(), Style::warning);
    EXPECT_EQ(shown(*tray), drawn(Style::warning, ink));
    // The pause set before is still on, so the icon falls back to paused and not to normal.
    missing = false;
    tray->updateIcon();
    EXPECT_EQ(tray->style(), Style::paused);
}

TEST_F(TrayTest, IconTakesTheDesktopTextColour)
{
    auto tray = install(recordingActions());
    // The palette belongs to the whole application, so it is put back for the tests that follow.
    const QPalette saved = QApplication::palette();
    // One light and one dark colour: an icon that kept its first colour would fail at least one
    // round.
    for (const QColor color : { QColor(Qt::white), QColor(0x10, 0x10, 0x10) }) {
        QPalette palette = saved;
        palette.setColor(QPalette::WindowText, color);
        QApplication::setPalette(palette);
        // Lets the palette change reach the tray, which has to redraw without a call to
        // updateIcon().
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(*tray), drawn(Style::normal, color)) << color.name().toStdString();
    }
    QApplication::setPalette(saved);
}

} // namespace
} // namespace wf::test
