// Measures the running application from outside, as another program on the same desktop sees it.
// Run it through bench/app_measure.sh (a private virtual desktop, bus and keyring). Figures:
//
//   start→ready   from starting the `wrenfold` process to the answer of its first bus call. The
//                 application claims its name first and answers only once its event loop runs,
//                 i.e. after the history is restored and capture has started.
//   copy→history  from the moment this program owns the clipboard (QClipboard::setText has
//                 returned; the X server has the new owner) to the application's HistoryChanged
//                 signal for that copy, checked by reading entry 1 back.
//   idle          CPU time (utime+stime from /proc) over an idle period, scaled to a minute, and
//                 the resident set (VmRSS) of the one process, also 1.5 s after ready (before
//                 the picker's window is made).
//   picker        RSS with the picker shown (bus call Show) and after it was closed (Hide), and
//                 the CPU used over an idle period after closing.
//   10 MB text    time from owning the clipboard to HistoryChanged; the longest answer time of a
//                 bus call sent every 5 ms meanwhile (how long the main thread stalled); RSS
//                 before, after recording and after the entry is removed.
//   10 MB save    the longest answer time of the same calls over the 3.5 s after recording, which
//                 hold the debounced save of the history file (2 s after the change).
//   5 MB PNG      an image of noise offered as image/png only: RSS before, the highest RSS
//                 sampled every 5 ms over the 8 s after the copy (recording, thumbnail, text
//                 recognition, save), the CPU time used over those 8 s, and RSS after the entry is
//                 removed.
//
// Usage: wrenfold_app_measure WRENFOLD_BINARY [IDLE_SECONDS=60] [COPIES=100]
//        wrenfold_app_measure --write-history COUNT
// The second form only writes a history of COUNT text entries to the standard location (under
// $XDG_DATA_HOME, key in the session's keyring), for looking at a started application with other
// tools such as heaptrack.
#include "app_measure_watch.h"
#include "core/base/uuid.h"
#include "core/history/clip_item.h"
#include "core/persistence/encrypted_file_history_persistence.h"
#include "core/persistence/stored_item.h"
#include "platform/linux/secret_service_key_provider.h"
#include "platform/linux/system_clock.h"

#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kService = "app.wrenfold.Wrenfold";
constexpr const char* kPath = "/app/wrenfold/Wrenfold";
constexpr const char* kAutomation = "app.wrenfold.Wrenfold.Automation";
constexpr const char* kControl = "app.wrenfold.Wrenfold.Control";

QDBusMessage call(const char* interface, const char* method, const QVariantList& args = {})
{
    auto m = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    m.setAutoStartService(false);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 120000);
}

bool nameOwned()
{
    auto reply = QDBusConnection::sessionBus().interface()->isServiceRegistered(kService);
    return reply.isValid() && reply.value();
}

// Runs the event loop until `done` or `timeoutMs`.
bool spin(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i
        = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

long rssKiB(qint64 pid)
{
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The scheduler's run time of each thread, in milliseconds, by thread id: /proc/PID/stat counts
// in clock ticks of 10 ms, too coarse for a budget of 10 ms a minute.
using ThreadTimes = std::map<QString, double>;

ThreadTimes threadTimes(qint64 pid)
{
    ThreadTimes times;
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + "/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            times[task] = f.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return times;
}

// The CPU time used between two readings: what each thread alive at both used, and all of a
// thread started in between. A thread that ended in between counts nothing (a lower bound by its
// last share); a sum over the threads alive at each reading came out negative when one ended.
double cpuMsBetween(const ThreadTimes& before, const ThreadTimes& after)
{
    double ms = 0;
    for (const auto& [task, time] : after) {
        const auto earlier = before.find(task);
        ms += earlier == before.end() ? time : time - earlier->second;
    }
    return ms;
}

class App {
public:
    App(QString binary, QProcessEnvironment env)
        : m_binary(std::move(binary))
        , m_env(std::move(env))
    { }
    // Starts the application; returns milliseconds to its first answer, or -1.
    double start()
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(m_env);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer t;
        t.start();
        m_process->start(m_binary, {});
        if (!spin([] { return nameOwned(); }, 20000))
            return -1;
        const QDBusMessage reply = call(kAutomation, "SearchClipboardHistory", { QString() });
        if (reply.type() == QDBusMessage::ErrorMessage)
            return -1;
        return t.nsecsElapsed() / 1e6;
    }
    void quit()
    {
        call(kControl, "Quit");
        m_process->waitForFinished(30000);
    }
    qint64 pid() const { return m_process->processId(); }

private:
    QString m_binary;
    QProcessEnvironment m_env;
    std::unique_ptr<QProcess> m_process;
};

void writeHistory(int count)
{
    std::vector<wf::StoredItem> records;
    const auto now = std::chrono::system_clock::now();
    for (int i = 0; i < count; ++i) {
        wf::StoredItem r;
        r.kind = wf::StoredItem::Kind::text;
        std::string text = "entry " + std::to_string(i) + ": ";
        for (int w = 0; w < 8 + i % 30; ++w)
            text += "word" + std::to_string((i * 7 + w) % 997) + " ";
        r.text = text;
        r.date = now - std::chrono::seconds(count - i);
        r.source = i % 3 ? std::optional<std::string>("Editor") : std::nullopt;
        r.createdSeq = r.usedSeq = count - i;
        records.push_back(std::move(r));
    }
    wf::SecretServiceKeyProvider keys;
    wf::SystemClock clock;
    wf::EncryptedFileHistoryPersistence file(
        wf::EncryptedFileHistoryPersistence::standardLocation(), keys, clock);
    if (auto saved = file.save(records); !saved)
        std::fprintf(stderr, "could not write the history: %s\n", saved.error().message.c_str());
}

struct CopyFigures {
    std::vector<double> ms;
    int lost = 0;
};

CopyFigures measureCopies(HistoryWatch& watch, int copies)
{
    CopyFigures f;
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (int i = 0; i < copies; ++i) {
        const QString text = QString("copy %1 %2").arg(i).arg(wf::Uuid::random().text().c_str());
        watch.arm();
        const qint64 t0 = watch.clock.nsecsElapsed();
        clipboard->setText(text);
        if (!spin([&] { return watch.fired(); }, 5000)) {
            ++f.lost;
            continue;
        }
        f.ms.push_back((watch.firedAt() - t0) / 1e6);
        const QDBusMessage top = call(kAutomation, "GetClipboardHistoryItem", { 1 });
        if (top.arguments().value(0).toString() != text)
            ++f.lost;
        // A pause between copies, as between a person's copies; also lets the 0.2 s tick run.
        spin([] { return false; }, 30 + (i % 7) * 20);
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication qapp(argc, argv);
    if (argc == 3 && std::string_view(argv[1]) == "--write-history") {
        writeHistory(std::atoi(argv[2]));
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr,
            "usage: wrenfold_app_measure WRENFOLD_BINARY [IDLE_SECONDS] [COPIES]\n"
            "       wrenfold_app_measure --write-history COUNT\n");
        return 2;
    }
    const QString binary = argv[1];
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int copies = argc > 3 ? std::atoi(argv[3]) : 100;

    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    QDir().mkpath(home.filePath("config/app.wrenfold.Wrenfold"));
    {
        QFile defaults(home.filePath("config/app.wrenfold.Wrenfold/defaults.json"));
        defaults.open(QIODevice::WriteOnly);
        defaults.write(R"({"persistHistory": true, "maxItems": 20000})");
    }
    App app(binary, QProcessEnvironment::systemEnvironment());
    HistoryWatch watch;
    watch.clock.start();

    auto startFigures = [&](const char* label) {
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            ms.push_back(app.start());
            app.quit();
        }
        std::printf("start→ready (%s): median %.0f ms, max %.0f ms (5 starts)\n", label,
            percentile(ms, 0.5), *std::max_element(ms.begin(), ms.end()));
    };
    auto copyFigures = [&](const char* label) {
        const CopyFigures f = measureCopies(watch, copies);
        std::printf("copy→history (%s): p50 %.1f ms, p95 %.1f ms, max %.1f ms (%zu copies, %d "
                    "lost)\n",
            label, percentile(f.ms, 0.5), percentile(f.ms, 0.95),
            f.ms.empty() ? 0 : *std::max_element(f.ms.begin(), f.ms.end()), f.ms.size(), f.lost);
    };
    auto idleFigures = [&](const char* label) {
        spin([] { return false; }, 1500);
        const long beforePicker = rssKiB(app.pid());
        // Let start-up work settle; the picker's window is made 3 s after start-up.
        spin([] { return false; }, 3500);
        const ThreadTimes cpu0 = threadTimes(app.pid());
        QThread::sleep(idleSeconds); // no event loop here: nothing of ours wakes the application
        const ThreadTimes cpu1 = threadTimes(app.pid());
        std::printf("idle (%s): %.1f ms CPU per minute, RSS %.1f MB (%.1f MB before the picker's "
                    "window is made)\n",
            label, cpuMsBetween(cpu0, cpu1) * 60.0 / idleSeconds, rssKiB(app.pid()) / 1024.0,
            beforePicker / 1024.0);
    };

    // Empty history.
    startFigures("empty history");
    app.start();
    idleFigures("empty history");
    copyFigures("empty history");
    app.quit();

    // 10,000 persisted entries.
    QFile::remove(home.filePath("data/app.wrenfold.Wrenfold/history.bin"));
    writeHistory(10000);
    startFigures("10,000 entries");
    app.start();
    idleFigures("10,000 entries");
    {
        // The picker shown once and closed: memory, and no CPU left running once it is closed.
        call(kControl, "Show");
        spin([] { return false; }, 1000);
        const long shown = rssKiB(app.pid());
        call(kControl, "Hide");
        spin([] { return false; }, 2000);
        const ThreadTimes cpu0 = threadTimes(app.pid());
        QThread::sleep(idleSeconds);
        const ThreadTimes cpu1 = threadTimes(app.pid());
        std::printf("picker (10,000 entries): RSS shown %.1f MB, closed %.1f MB; idle after "
                    "closing %.1f ms CPU per minute\n",
            shown / 1024.0, rssKiB(app.pid()) / 1024.0,
            cpuMsBetween(cpu0, cpu1) * 60.0 / idleSeconds);
    }
    copyFigures("10,000 entries");

    // One 10 MB text.
    call(kControl, "Clear");
    spin([] { return false; }, 3000);
    const long rssBefore = rssKiB(app.pid());
    const QString big
        = QString(10 * 1024 * 1024, QChar('a')).replace(0, 20, "big text start 0123 ");
    // (sent at, answer time) of each call, both in ms.
    std::vector<std::pair<double, double>> pings;
    QTimer pinger;
    pinger.setInterval(5);
    QObject::connect(&pinger, &QTimer::timeout, [&] {
        // A call the main thread answers at once without touching the entries' text: an entry
        // position that does not exist. (A search would send the 10 MB text back each time.)
        auto m = QDBusMessage::createMethodCall(
            kService, kPath, kAutomation, "GetClipboardHistoryItem");
        m.setArguments({ 1'000'000 });
        auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m));
        const qint64 sent = watch.clock.nsecsElapsed();
        QObject::connect(w, &QDBusPendingCallWatcher::finished, [&, w, sent] {
            pings.emplace_back(sent / 1e6, (watch.clock.nsecsElapsed() - sent) / 1e6);
            w->deleteLater();
        });
    });
    watch.arm();
    pinger.start();
    const qint64 t0 = watch.clock.nsecsElapsed();
    QGuiApplication::clipboard()->setText(big);
    const bool recorded = spin([&] { return watch.fired(); }, 20000);
    const double recordMs = (watch.firedAt() - t0) / 1e6;
    spin([] { return false; }, 3500);
    pinger.stop();
    spin([] { return false; }, 500);
    const long rssAfter = rssKiB(app.pid());
    QGuiApplication::clipboard()->setText("small");
    spin([] { return false; }, 500);
    call(kControl, "Clear");
    spin([] { return false; }, 3000);
    const long rssRemoved = rssKiB(app.pid());
    const double recordedAt = watch.firedAt() / 1e6;
    double captureStall = 0, saveStall = 0, saveStallAt = 0;
    std::size_t captureCalls = 0;
    for (const auto& [sent, ms] : pings) {
        if (sent < recordedAt) {
            captureStall = std::max(captureStall, ms);
            ++captureCalls;
        } else if (ms > saveStall) {
            saveStall = ms;
            saveStallAt = sent - recordedAt;
        }
    }
    std::printf("10 MB text: %s in %.0f ms; longest bus answer meanwhile %.0f ms (%zu calls); RSS "
                "%.1f → %.1f MB (+%.1f), after removal %.1f MB\n",
        recorded ? "recorded" : "NOT recorded", recordMs, captureStall, captureCalls,
        rssBefore / 1024.0, rssAfter / 1024.0, (rssAfter - rssBefore) / 1024.0,
        rssRemoved / 1024.0);
    std::printf(
        "10 MB save: longest bus answer over the 3.5 s after recording %.0f ms (%zu calls; sent "
        "%.0f ms after the recording)\n",
        saveStall, pings.size() - captureCalls, saveStallAt);

    // One 5 MB PNG.
    call(kControl, "Clear");
    spin([] { return false; }, 3000);
    {
        QImage noise(1300, 1300, QImage::Format_RGB888);
        std::uint32_t seed = 12345;
        for (int y = 0; y < noise.height(); ++y) {
            uchar* line = noise.scanLine(y);
            for (qsizetype x = 0; x < noise.bytesPerLine(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                line[x] = static_cast<uchar>(seed >> 24);
            }
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "PNG");
        const long before = rssKiB(app.pid());
        const ThreadTimes cpu0 = threadTimes(app.pid());
        auto* offer = new QMimeData;
        offer->setData(QStringLiteral("image/png"), png);
        watch.arm();
        QGuiApplication::clipboard()->setMimeData(offer);
        long peak = before;
        spin(
            [&] {
                peak = std::max(peak, rssKiB(app.pid()));
                return false;
            },
            8000);
        const ThreadTimes cpu1 = threadTimes(app.pid());
        QGuiApplication::clipboard()->setText("small again");
        spin([] { return false; }, 500);
        call(kControl, "Clear");
        spin([] { return false; }, 3000);
        std::printf("5 MB PNG (%.1f MB): %s; RSS %.1f MB, peak %.1f MB (+%.1f), after removal "
                    "%.1f MB; %.0f ms CPU over 8 s\n",
            png.size() / 1048576.0, watch.fired() ? "recorded" : "NOT recorded", before / 1024.0,
            peak / 1024.0, (peak - before) / 1024.0, rssKiB(app.pid()) / 1024.0,
            cpuMsBetween(cpu0, cpu1));
    }
    app.quit();
    return 0;
}
