// Measures the picker's window on a real X server (run it through scripts/with-desktop) with a
// history of 10,000 entries, in one process that holds the real store, model, view and window
// host (the window is made when needed, as in the application):
//
//   show→frame    from PopupController::show() (what the hotkey, the hold gesture and the bus
//                 call Show run) to the end of the first frame the window presents
//                 (QQuickWindow::frameSwapped), over N openings of the made window, each closed
//                 again.
//   first show    the same for an opening that must make the window first: the first of the
//                 process (Qt Quick not loaded yet), and openings after the window was given
//                 back; and the time `prepare` takes to make it ahead of an opening.
//   key→list      from a key press delivered to the window (one letter typed into the search
//                 field) to the end of the frame showing the filtered list.
//   memory        this process's resident set without the window, with the window made and
//                 hidden, after it was shown once and closed, after N openings, and after the
//                 window was given back.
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
#include "gui/popup_window_host.h"
#include "platform/linux/qt_image_codec.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/system_clock.h"
#include "support/memory_defaults.h"
#include "support/memory_pasteboard.h"
#include "support/silent_text_recognizer.h"
#include "window_measure_support.h"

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
using namespace wf::bench;

// A field of /proc/self/status in KiB ("VmRSS", "RssAnon": the part not backed by files).
long statusKiB(const char* field)
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toLong();
    }
    return 0;
}

// The resident set, and of it the memory of the process's own (anonymous) pages, as text.
struct Rss {
    long total = statusKiB("VmRSS");
    long anon = statusKiB("RssAnon");
};
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1) + 0.5)];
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
    PopupWindowHost host(bridge);
    PopupController controller(
        { model, store, snippets, pasteboard, settings, clock, queue, host, [] {}, {} });
    settle(500);
    const Rss rssNone;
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
    // An opening that makes the window first; the time to its first frame.
    auto openMaking = [&] {
        const qint64 t0 = timer.nsecsElapsed();
        controller.show();
        const double ms = untilFrame(host.window(), timer, t0);
        settle(150);
        controller.hide();
        settle(100);
        return ms;
    };
    const double coldFirstMs = openMaking();
    settle(400);
    const Rss rssShownOnce;

    std::vector<double> showMs;
    std::vector<double> showSyncMs;
    std::vector<double> keyMs;
    std::vector<double> keySyncMs;
    for (int i = 0; i < openings; ++i) {
        const qint64 t0 = timer.nsecsElapsed();
        controller.show();
        showSyncMs.push_back((timer.nsecsElapsed() - t0) / 1e6);
        showMs.push_back(untilFrame(host.window(), timer, t0));
        settle(150); // the fade-in
        for (const char* letter : { "e", "n", "t", "r", "y", " ", "4" }) {
            const qint64 k0 = timer.nsecsElapsed();
            QKeyEvent press(
                QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromLatin1(letter));
            QCoreApplication::sendEvent(host.window(), &press);
            keySyncMs.push_back((timer.nsecsElapsed() - k0) / 1e6);
            keyMs.push_back(untilFrame(host.window(), timer, k0));
        }
        controller.hide();
        settle(100);
    }
    settle(500);
    const Rss rssOpened;

    host.release();
    settle(500);
    const Rss rssReleased;

    // Made ahead of the opening, as the application does at a quiet moment.
    QElapsedTimer p;
    p.start();
    host.prepare();
    const double prepareMs = p.nsecsElapsed() / 1e6;
    settle(500);
    const Rss rssPrepared;
    std::vector<double> warmFirstMs;
    for (int i = 0; i < 5; ++i) {
        host.release();
        settle(200);
        warmFirstMs.push_back(openMaking());
    }

    std::printf("show→frame (10,000 entries): median %.1f ms, p95 %.1f ms, max %.1f ms (%d "
                "openings of the made window)\n",
        percentile(showMs, 0.5), percentile(showMs, 0.95),
        *std::max_element(showMs.begin(), showMs.end()), openings);
    std::printf("first show, making the window: %.1f ms the first in the process; median %.1f ms, "
                "max %.1f ms after the window was given back (5); prepare alone %.1f ms\n",
        coldFirstMs, percentile(warmFirstMs, 0.5),
        *std::max_element(warmFirstMs.begin(), warmFirstMs.end()), prepareMs);
    std::printf("key→list (10,000 entries): median %.1f ms, p95 %.1f ms (%zu keys)\n",
        percentile(keyMs, 0.5), percentile(keyMs, 0.95), keyMs.size());
    std::printf("  of which before the event loop runs again: show median %.1f ms, key median "
                "%.1f ms\n",
        percentile(showSyncMs, 0.5), percentile(keySyncMs, 0.5));
    auto mb = [](const Rss& r) {
        return QString::asprintf("%.1f MB (own %.1f)", r.total / 1024.0, r.anon / 1024.0)
            .toStdString();
    };
    std::printf("RSS (own: not backed by files): no window %s; shown once and closed %s; after %d "
                "openings %s; window given back %s; made again, never shown %s\n",
        mb(rssNone).c_str(), mb(rssShownOnce).c_str(), openings, mb(rssOpened).c_str(),
        mb(rssReleased).c_str(), mb(rssPrepared).c_str());
    return 0;
}
