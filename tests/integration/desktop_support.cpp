/*
 * Gives tests a lazily created X11 application and two ways to turn the Qt event loop by hand on
 * the calling thread: one stops as soon as a condition holds, the other runs for a set time. Both
 * sleep briefly between rounds so that waiting does not keep a core busy.
 */
#include "integration/desktop_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <cstdlib>

namespace wf::test {

QGuiApplication* desktopApp(std::string* whyNot)
{
    static QGuiApplication* app = nullptr;
    if (app)
        return app;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        if (whyNot)
            *whyNot = "no X display (run through scripts/with-desktop)";
        return nullptr;
    }
    // Set before the constructor runs, because that is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "wrenfold-integration-test";
    static char* argv[] = { name, nullptr };
    // Never destroyed: the tests end with the process, and Qt's exit-time clipboard hand-over is
    // not what they test.
    app = new QGuiApplication(argc, argv);
    return app;
}

// The condition is tested before the clock, so one that already holds returns true without any
// event being processed.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void settle(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace wf::test
