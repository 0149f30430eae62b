// The application's ordinary windows on a real desktop: one instance, brought to the front when
// opened again (also after another program took the front), closed by Escape and Ctrl+W, memory
// given back when not kept.
#include "core/config/l10n.h"
#include "gui/app_window.h"
#include "integration/desktop_support.h"
#include "integration/probe_window.h"

#include <QApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wf::test {
namespace {

// Asks the X server, through xprop, which window the window manager last published as active.
// Returns 0 when the output holds no hexadecimal id, as when xprop fails to start or gives nothing
// in five seconds.
unsigned long activeWindow()
{
    QProcess xprop;
    xprop.start(
        QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW") });
    xprop.waitForFinished(5000);
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    // The id is the last hexadecimal number printed: a line ending in "0x3a00007" gives 60817415.
    // Base 16 accepts the 0x prefix.
    const qsizetype at = out.lastIndexOf(QLatin1String("0x"));
    return at < 0 ? 0 : out.mid(at).trimmed().toULong(nullptr, 16);
}

// Sends the keys to whichever window has the focus, so the caller must first wait until its own
// window is active. It returns when xdotool exits, which may be before the window has handled the
// keys.
void pressKeys(const char* keys)
{
    QProcess::execute(
        QStringLiteral("xdotool"), { QStringLiteral("key"), QString::fromLatin1(keys) });
}

class AppWindowDesktopTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!qApp)
            GTEST_SKIP() << "no X display (run through scripts/with-desktop)";
        m_savedLookup = L10n::lookup;
        // Gives the one title a placeholder, so the probe's `l10n.format` call with 3 must yield
        // "Probe 3"; other keys come back as themselves.
        L10n::lookup = [](std::string_view key) {
            return key == "probe.title" ? std::string("Probe {0}") : std::string(key);
        };
        ASSERT_TRUE(m_dir.isValid());
        m_qml = m_dir.filePath(QStringLiteral("Probe.qml"));
        QFile file(m_qml);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text field takes the focus, so the closing keys are tried while an input field could
        // swallow them. `file` closes at the end of SetUp, before a test loads the source.
        file.write(R"(import QtQuick
import QtQuick.Controls
import "qrc:/wrenfold/windows"
AppWindow {
    width: 320; height: 200
    title: l10n.format("probe.title", [3])
    TextField { objectName: "field"; focus: true }
})");
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp skipped, when the lookup was neither saved nor
        // replaced.
        if (m_savedLookup)
            L10n::lookup = m_savedLookup;
    }

    WindowSlot::Setup setup()
    {
        // The context gets a bare pointer to `m_texts` and does not own it. The slots are locals
        // of the test bodies, so they are gone before the fixture's members.
        return [this](QQmlEngine&, QQmlContext& context) {
            context.setContextProperty(QStringLiteral("l10n"), &m_texts);
        };
    }

    QTemporaryDir m_dir;
    QString m_qml;
    WindowTexts m_texts;
    L10n::LookupFunction m_savedLookup;
};

TEST_F(AppWindowDesktopTest, OneInstanceComesBackToTheFrontAndClosesByKeyboard)
{
    WindowSlot slot(QUrl::fromLocalFile(m_qml), setup(), /*keepWhenClosed=*/true);
    QQuickWindow* window = slot.open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Probe 3"));
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == window->winId(); }))
        << "the window did not become active";

    // Another program takes the front; opening again brings the same window back.
    ProbeWindow other("probe", "Probe");
    other.activate();
    // Without this wait, the check after the second `open` could pass at once, because the window
    // had not yet lost the front.
    ASSERT_TRUE(waitUntil([&] { return activeWindow() != window->winId(); }));
    EXPECT_EQ(slot.open(), window);
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == window->winId(); }))
        << "opening again left the window behind";

    // Each round ends by opening the window again, so the next key starts from a visible window.
    for (const char* keys : { "Escape", "ctrl+w" }) {
        ASSERT_TRUE(waitUntil([&] { return window->isActive(); })) << keys;
        pressKeys(keys);
        EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); })) << keys << " did not close it";
        EXPECT_EQ(slot.open(), window) << "a kept window is reused";
    }
}

TEST_F(AppWindowDesktopTest, ClosedWindowNotKeptIsReleasedAndReloads)
{
    WindowSlot slot(QUrl::fromLocalFile(m_qml), setup(), /*keepWhenClosed=*/false);
    int closings = 0;
    QObject::connect(&slot, &WindowSlot::closed, [&] { ++closings; });
    // QPointer turns null when the window is destroyed, which is how the release is seen; a plain
    // pointer would dangle.
    QPointer<QQuickWindow> first = slot.open();
    ASSERT_TRUE(first);
    slot.close();
    // Waits because the window need not be destroyed by the time `close` returns.
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); })) << "the closed window was kept";
    EXPECT_EQ(slot.window(), nullptr);
    EXPECT_EQ(closings, 1);
    QQuickWindow* second = slot.open();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
}

TEST_F(AppWindowDesktopTest, BrokenSourceOpensNothing)
{
    WindowSlot slot(
        QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Missing.qml"))), setup(), true);
    // A source that cannot be loaded must give null, even for a slot that keeps its window.
    EXPECT_EQ(slot.open(), nullptr);
    EXPECT_FALSE(slot.isVisible());
}

} // namespace
} // namespace wf::test
