#pragma once

// What the window measurements share: resident size, running the event loop for a while, the
// time to a window's next frame, the median.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace wf::bench {

// Resident size of this process in KiB, 0 when unreadable: all of it (VmRSS), or one part
// ("RssAnon:" the heap and other private memory, "RssFile:" pages of mapped files such as the
// libraries' code).
inline long rssKiB(const QByteArray& field = "VmRSS:")
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').front().toLong();
    }
    return 0;
}

// Runs the event loop for `milliseconds`.
inline void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `window` has presented a frame; milliseconds from `start` (a
// reading of `clock`), or -1 when no frame came within `timeoutMs` or there is no window.
inline double untilFrame(
    QQuickWindow* window, const QElapsedTimer& clock, qint64 start, int timeoutMs = 3000)
{
    if (!window)
        return -1;
    QEventLoop loop;
    double ms = -1;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        ms = double(clock.nsecsElapsed() - start) / 1e6;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return ms;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace wf::bench
