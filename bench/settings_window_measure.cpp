// Measures the settings window on a real X server (run it through scripts/with-desktop), in one
// process holding the real settings file, model, bridge and window:
//
//   first open   from SettingsWindow::show() to the end of the first frame the window presents
//                (QQuickWindow::frameSwapped): the QML engine, the view and the window made.
//   reopen       the same after the window was closed (released, so made again, as in the
//                application; or kept and only shown again), over N openings, each on another
//                tab.
//   memory       this process's resident set before the first opening, after it was closed,
//                and after ten open/close cycles.
//
// Usage: wrenfold_settings_window_measure [release|keep] [OPENINGS=20]
#include "core/base/notification_center.h"
#include "core/config/json_file_defaults.h"
#include "core/config/l10n.h"
#include "core/config/settings.h"
#include "core/ui/settings_window_model.h"
#include "gui/app_window.h"
#include "gui/popup_window.h"
#include "gui/settings_window.h"
#include "platform/linux/desktop_applications.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/system_clock.h"
#include "window_measure_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace wf;
using namespace wf::bench;

// CPU time of this process so far, in milliseconds (user and system).
double cpuMs()
{
    QFile stat("/proc/self/stat");
    stat.open(QIODevice::ReadOnly);
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv)
{
    // As the application does: glibc gives large freed blocks back at once.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    // The application's windows share the picker's software renderer.
    PopupWindow::prepareGraphics();
    prepareWindowStyle();
    QApplication app(argc, argv);
    const bool keep = argc > 1 && std::strcmp(argv[1], "keep") == 0;
    const int openings = argc > 2 ? std::atoi(argv[2]) : 20;

    QTemporaryDir folder;
    QtMainQueue queue;
    SystemClock clock;
    JsonFileDefaults defaults(folder.filePath("defaults.json").toStdString(), queue, clock,
        JsonFileDefaults::OutsideChanges::reportedByOwner);
    L10n::setDefaults(&defaults);
    NotificationCenter notifications;
    Settings settings(defaults, notifications);
    SettingsRouter router;
    SettingsWindowModel model(
        { defaults, settings, nullptr, nullptr, [](const Hotkey&) { return true; } });
    SettingsWindow window(model, router, [] { return installedApplications(); });
    // Released when closed as in the application, or kept, for comparison.
    window.slot().setKeepWhenClosed(keep);
    settle(300);
    malloc_trim(0);
    const long rssBefore = rssKiB();

    QElapsedTimer timer;
    timer.start();
    qint64 t0 = timer.nsecsElapsed();
    QQuickWindow* shown = window.show(SettingsTab::general);
    const double firstSync = (timer.nsecsElapsed() - t0) / 1e6;
    const double first = untilFrame(shown, timer, t0);
    settle(200);
    window.slot().close();
    settle(300);
    malloc_trim(0);
    const long rssAfterFirst = rssKiB();

    std::vector<double> reopen;
    long rssAfterTen = 0;
    for (int i = 0; i < openings; ++i) {
        const SettingsTab tab = kSettingsTabs[static_cast<std::size_t>(i) % kSettingsTabs.size()];
        t0 = timer.nsecsElapsed();
        reopen.push_back(untilFrame(window.show(tab), timer, t0));
        settle(100);
        window.slot().close();
        settle(100);
        if (i == 9) {
            settle(300);
            malloc_trim(0);
            rssAfterTen = rssKiB();
        }
    }
    // Idle with the window closed: nothing may wake up.
    const double cpuBefore = cpuMs();
    settle(5000);
    const double idleCpu = cpuMs() - cpuBefore;
    std::printf("settings window (%s when closed): first open→frame %.1f ms (of which loading the "
                "view %.1f ms); reopen→frame median %.1f ms, max %.1f ms (%d openings)\n",
        keep ? "kept" : "released", first, firstSync, median(reopen),
        *std::max_element(reopen.begin(), reopen.end()), openings);
    std::printf("RSS: before %.1f MB, after the first open and close %.1f MB, after ten more "
                "cycles %.1f MB (%+.1f MB against before)\n",
        rssBefore / 1024.0, rssAfterFirst / 1024.0, rssAfterTen / 1024.0,
        (rssAfterTen - rssBefore) / 1024.0);
    std::printf("CPU with the window closed: %.0f ms over 5 s\n", idleCpu);
    L10n::setDefaults(nullptr);
    return 0;
}
