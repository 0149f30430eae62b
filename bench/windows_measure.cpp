// Measures the guide and the snippet editor on a real X server (run it through
// scripts/with-desktop), in one process with the real windows and a store of 200 snippets:
//
//   first open    from the opener's call to the end of the window's first frame
//                 (QQuickWindow::frameSwapped): QML compiled and loaded, window mapped, drawn.
//   reopen        the same for every later opening after a close (each window is made afresh
//                 each time, with the engine the windows share).
//   memory        this process's resident set before the first opening, after the first
//                 open/close cycle of every window (what loading Qt Quick and its controls
//                 costs once) and after CYCLES cycles (what each further cycle
//                 keeps), malloc_trim first, as the application's idle state would have it.
//
// Usage: wrenfold_windows_measure [CYCLES=10]
#include "core/app/guide.h"
#include "core/config/l10n.h"
#include "core/snippets/snippet_store.h"
#include "gui/app_window.h"
#include "gui/guide_window.h"
#include "gui/popup_window.h"
#include "gui/snippet_window.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/system_clock.h"
#include "window_measure_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

using namespace wf;
using namespace wf::bench;

// Milliseconds from `open` to the end of the first frame of the window `window` then returns.
double timeToFrame(const std::function<void()>& open, const std::function<QQuickWindow*()>& window)
{
    QElapsedTimer timer;
    QEventLoop loop;
    QMetaObject::Connection connection;
    timer.start();
    open();
    QQuickWindow* shown = window();
    if (!shown)
        return -1;
    connection = QObject::connect(shown, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    prepareWindowStyle();
    // The application's scene graph.
    PopupWindow::prepareGraphics();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QtMainQueue queue;
    SystemClock clock;
    SnippetStore store(std::nullopt, clock);
    for (int i = 0; i < 200; ++i) {
        Snippet snippet = store.add();
        snippet.title = "Snippet " + std::to_string(i);
        snippet.text = "Text of snippet " + std::to_string(i) + "\n{{date}}";
        snippet.folder = "Folder " + std::to_string(i % 12);
        store.update(snippet);
    }
    GuideRouter router;
    WindowTexts texts;
    GuideWindow guide({ queue, router, texts, [] { return std::vector<EventAccess::Missing> {}; },
        [] {}, [] {}, [] {} });
    SnippetWindow snippets(store, texts);

    settle(200);
    malloc_trim(0);
    const long before = rssKiB();
    const long fileBefore = rssKiB("RssFile:");

    struct Measure {
        const char* name;
        std::function<void()> open;
        std::function<QQuickWindow*()> window;
        std::function<void()> close;
        double first = 0;
        std::vector<double> again;
    };
    std::vector<Measure> measures {
        { "guide", [&] { guide.show(GuideRules::guide()); },
            [&] { return qobject_cast<QQuickWindow*>(guide.window()); }, [&] { guide.close(); }, 0,
            {} },
        { "onboarding", [&] { guide.show(GuideRules::permissionPage()); },
            [&] { return qobject_cast<QQuickWindow*>(guide.window()); }, [&] { guide.close(); }, 0,
            {} },
        { "snippet editor", [&] { snippets.open(); }, [&] { return snippets.window(); },
            [&] { snippets.window()->close(); }, 0, {} },
    };
    long afterFirst = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == 1) {
            settle(500);
            malloc_trim(0);
            afterFirst = rssKiB();
        }
        for (Measure& m : measures) {
            const double ms = timeToFrame(m.open, m.window);
            if (cycle == 0)
                m.first = ms;
            else
                m.again.push_back(ms);
            settle(100);
            m.close();
            settle(200);
        }
    }
    settle(500);
    malloc_trim(0);
    const long after = rssKiB();
    const long fileAfter = rssKiB("RssFile:");

    for (const Measure& m : measures)
        std::printf("%-15s first open %7.1f ms   reopen median %6.1f ms (max %6.1f, n=%zu)\n",
            m.name, m.first, median(m.again),
            m.again.empty() ? 0.0 : *std::max_element(m.again.begin(), m.again.end()),
            m.again.size());
    std::printf(
        "resident before %ld KiB, after the first open/close cycle %ld KiB (%+ld KiB), after "
        "%d cycles %ld KiB (%+ld KiB since the first)\n",
        before, afterFirst, afterFirst - before, cycles, after, after - afterFirst);
    std::printf(
        "of the %+ld KiB after the last cycle, pages of mapped files (the libraries "
        "loaded: Qt Quick Controls, its style, layouts) %+ld KiB, the rest (heap) %+ld KiB\n",
        after - before, fileAfter - fileBefore, (after - before) - (fileAfter - fileBefore));
    return 0;
}
