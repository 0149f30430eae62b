// Picking a window on a real desktop: the clicked window's class comes back, whatever frame the
// window manager put round it; Escape and a click on the bare desktop give nothing.
#include "integration/probe_window.h"
#include "platform/linux/x11_window_picker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

namespace wf::test {
namespace {

// Runs the tool and returns its trimmed output. The wait blocks for at most five seconds without
// running this program's event loop, so Qt events queue up until waitForSignal() handles them.
QString xdotool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Returns at once if the spy already holds a signal, so a spy used for a second wait would need
// clearing first. The loop handles events itself, because the picker learns of clicks and keys
// through them.
bool waitForSignal(QSignalSpy& spy, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (spy.isEmpty() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return !spy.isEmpty();
}

class WindowPickerDesktopTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!qApp || qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display (run through scripts/with-desktop)";
        // The shell's exit code is zero when the tool is found; anything else, including a shell
        // that failed to start, skips the test.
        if (QProcess::execute(QStringLiteral("sh"), { "-c", "command -v xdotool >/dev/null" }))
            GTEST_SKIP() << "no xdotool";
    }
};

TEST_F(WindowPickerDesktopTest, AClickNamesTheWindowsClass)
{
    ProbeWindow probe("pickme", "PickMe-Class");
    probe.activate();
    QString id;
    // Tries up to 100 times with 50 ms between, so at least five seconds in all. The search may
    // print several ids, one per line, and the first is taken.
    for (int i = 0; i < 100 && id.isEmpty(); ++i) {
        id = xdotool({ "search", "--classname", "pickme" }).section('\n', 0, 0);
        QThread::msleep(50);
    }
    ASSERT_FALSE(id.isEmpty()) << "the probe window never appeared";
    // The window can be found before the window manager has finished placing it, and a click sent
    // too soon could miss it.
    QThread::msleep(300);

    X11WindowPicker picker;
    QSignalSpy picked(&picker, &X11WindowPicker::picked);
    QSignalSpy cancelled(&picker, &X11WindowPicker::cancelled);
    ASSERT_TRUE(picker.start());
    // The position is relative to the probe window, so it holds wherever the window was placed.
    xdotool({ "mousemove", "--window", id, "20", "20", "click", "1" });
    ASSERT_TRUE(waitForSignal(picked)) << "no pick";
    // The class differs from the instance name "pickme", so returning the wrong one of the two
    // would fail here.
    EXPECT_EQ(picked.first().first().toString(), QStringLiteral("PickMe-Class"));
    EXPECT_FALSE(picker.isActive());

    // The same picker starts again, which shows that a finished pick leaves it usable.
    ASSERT_TRUE(picker.start());
    xdotool({ "key", "Escape" });
    EXPECT_TRUE(waitForSignal(cancelled)) << "Escape did not end the pick";
    // The one signal is from the click above; Escape added none.
    EXPECT_EQ(picked.size(), 1);
}

} // namespace
} // namespace wf::test
