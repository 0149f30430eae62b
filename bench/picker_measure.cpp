// Measures the picker's window on a real X server (run it through scripts/with-desktop) with a
// history of 10,000 entries, in one process that holds the real store, model, view and window:
//
//   show→frame    from PopupController::show() (what the hotkey, the hold gesture and the bus
//                 call Show run) to the end of the first frame the window presents
//                 (QQuickWindow::frameSwapped), over N openings, each closed again.
//   key→list      from a key press delivered to the window (one letter typed into the search
//                 field) to the end of the frame showing the filtered list.
//   memory        this process's resident set before the first opening and after it was shown
//                 once and closed (the window exists hidden from the start, as in the app).
//
// Usage: wrenfold_picker_measure [OPENINGS=50]
#include "core/base/notification_center.h"
#include "core/config/settings.h"
#include "core/history/clipboard_store.h"
#include "core/history/text_recognizing.h"
#include "core/popup/popup_controller.h"
#include "core/popup/popup_model.h"
#include "core/snippets/snippet_store.h"
#include "gui/popup_bridge.h"
#include "gui/popup_window.h"
#include "platform/linux/qt_image_codec.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/system_clock.h"
#include "support/memory_defaults.h"
#include "support/memory_pasteboard.h"
#include "support/silent_text_recognizer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace wf;

long rssKiB()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return 0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1) + 0.5)];
}

// Runs the event loop until the window has presented a frame; the time taken in ms.
double untilFrame(PopupWindow& window, QElapsedTimer& clock, qint64 start)
{
    QEventLoop loop;
    double ms = -1;
    const auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        ms = (clock.nsecsElapsed() - start) / 1e6;
        loop.quit();
    });
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return ms;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    PopupWindow::prepareGraphics();
    QApplication app(argc, argv);
    const int openings = argc > 1 ? std::atoi(argv[1]) : 50;

    QtMainQueue queue;
    SystemClock clock;
    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings(defaults, notifications);
    defaults.setValue(settings_key::maxItems, std::int64_t(20000));
    defaults.setValue(settings_key::autoPaste, false);
    MemoryPasteboard pasteboard;
    QtImageCodec codec;
    SilentTextRecognizer recognizer;
    ClipboardStore store(
        pasteboard, settings, codec, [] { return ClipboardStore::FrontApp {}; }, clock, queue,
        recognizer, nullptr);
    SnippetStore snippets(std::nullopt, clock);
    for (int i = 0; i < 10000; ++i) {
        store.add(ClipContent::text("Entry " + std::to_string(i)
                      + ": the quick brown fox jumps over the lazy dog, again and again"),
            i % 3 ? std::optional<std::string>("Text Editor")
                  : std::optional<std::string>("Terminal"));
    }
    PopupModel model(store, snippets, pasteboard, clock);
    PopupBridge bridge(model, settings);
    PopupWindow window(bridge);
    PopupController controller(
        { model, store, snippets, pasteboard, settings, clock, queue, window, [] {}, {} });
    settle(500);
    const long rssHidden = rssKiB();
    {
        // Where the synchronous part of an opening and of a key goes.
        QElapsedTimer t;
        double reset = 0, flush = 0, query = 0, flushQuery = 0;
        for (int i = 0; i < 10; ++i) {
            t.start();
            model.reset();
            reset += t.nsecsElapsed() / 1e6;
            t.start();
            bridge.flush();
            flush += t.nsecsElapsed() / 1e6;
            t.start();
            model.setQuery("entry 4");
            query += t.nsecsElapsed() / 1e6;
            t.start();
            bridge.flush();
            flushQuery += t.nsecsElapsed() / 1e6;
        }
        std::printf(
            "model.reset %.1f ms, its view update %.1f ms; a query %.1f ms, its view update "
            "%.1f ms (means of 10)\n",
            reset / 10, flush / 10, query / 10, flushQuery / 10);
    }

    QElapsedTimer timer;
    timer.start();
    std::vector<double> showMs;
    std::vector<double> showSyncMs;
    std::vector<double> keyMs;
    std::vector<double> keySyncMs;
    long rssShownOnce = 0;
    for (int i = 0; i < openings; ++i) {
        const qint64 t0 = timer.nsecsElapsed();
        controller.show();
        showSyncMs.push_back((timer.nsecsElapsed() - t0) / 1e6);
        showMs.push_back(untilFrame(window, timer, t0));
        settle(150); // the fade-in
        for (const char* letter : { "e", "n", "t", "r", "y", " ", "4" }) {
            const qint64 k0 = timer.nsecsElapsed();
            QKeyEvent press(
                QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromLatin1(letter));
            QCoreApplication::sendEvent(&window, &press);
            keySyncMs.push_back((timer.nsecsElapsed() - k0) / 1e6);
            keyMs.push_back(untilFrame(window, timer, k0));
        }
        controller.hide();
        settle(100);
        if (i == 0) {
            settle(400);
            rssShownOnce = rssKiB();
        }
    }
    settle(500);
    std::printf("show→frame (10,000 entries): median %.1f ms, p95 %.1f ms, max %.1f ms (%d "
                "openings)\n",
        percentile(showMs, 0.5), percentile(showMs, 0.95),
        *std::max_element(showMs.begin(), showMs.end()), openings);
    std::printf("key→list (10,000 entries): median %.1f ms, p95 %.1f ms (%zu keys)\n",
        percentile(keyMs, 0.5), percentile(keyMs, 0.95), keyMs.size());
    std::printf("  of which before the event loop runs again: show median %.1f ms, key median "
                "%.1f ms\n",
        percentile(showSyncMs, 0.5), percentile(keySyncMs, 0.5));
    std::printf("RSS: window made and hidden %.1f MB, after one opening %.1f MB, after %d openings "
                "%.1f MB\n",
        rssHidden / 1024.0, rssShownOnce / 1024.0, openings, rssKiB() / 1024.0);
    return 0;
}
