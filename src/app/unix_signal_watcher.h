#pragma once

#include <QObject>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace wf {

// Turns POSIX signals (SIGTERM, SIGINT, SIGHUP …) into a Qt signal on the main thread, so that
// the application ends through its ordinary quit path and flushes the history.
//
// A signal handler may do almost nothing safely; it writes the signal number into one end of a
// socket pair, and a QSocketNotifier on the other end wakes the event loop. One watcher per
// process (the handler writes to a process-wide descriptor); creating a second one fails.
class UnixSignalWatcher final : public QObject {
    Q_OBJECT
public:
    // Installs handlers for `signalNumbers` (with SA_RESTART). Main thread; needs a
    // QCoreApplication.
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    // Restores the default disposition of the watched signals.
    ~UnixSignalWatcher() override;

    // Whether the socket pair and every handler were set up.
    bool isActive() const { return m_active; }

Q_SIGNALS:
    // Emitted on the main thread, once for every delivered signal (signals that arrive while one
    // is being handled may be merged by the kernel, as usual for POSIX signals).
    void received(int signalNumber);

private:
    void onReadable();

    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<int> m_signals;
    int m_fds[2] = { -1, -1 };
    bool m_active = false;
};

} // namespace wf
