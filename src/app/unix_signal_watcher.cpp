/*
 * Carries signals from a handler to Qt through a non-blocking socket pair. `onSignal` writes the
 * signal number as one byte to the end kept in `g_writeFd`; the notifier on the other end calls
 * `onReadable`, which emits `received` per byte. The constructor publishes the descriptor before
 * it installs the handlers, and the destructor takes the handlers away before closing it.
 */
#include "app/unix_signal_watcher.h"

#include "core/config/log.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wf {

namespace {

std::atomic<int> g_writeFd { -1 };

extern "C" void onSignal(int signalNumber)
{
    // The handler can interrupt code between a failed call and its look at errno, so write() must
    // not change it.
    const int savedErrno = errno;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full socket means a quit is already on its way; dropping the byte is fine.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent)
    , m_signals(signalNumbers)
{
    if (g_writeFd.load() >= 0) {
        log::error("signal watcher already installed");
        // With an empty list the destructor leaves the first watcher's handlers alone.
        m_signals.clear();
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0) {
        log::error("signal watcher: socketpair failed: %s", std::strerror(errno));
        m_signals.clear();
        return;
    }
    g_writeFd.store(m_fds[0]);
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &UnixSignalWatcher::onReadable);

    m_active = true;
    for (int number : m_signals) {
        struct sigaction action { };
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // One refusal clears `m_active`, but the remaining signals are still given the handler.
        if (::sigaction(number, &action, nullptr) != 0) {
            log::error("signal watcher: cannot handle signal %d", number);
            m_active = false;
        }
    }
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    for (int number : m_signals)
        std::signal(number, SIG_DFL);
    m_notifier.reset();
    if (m_fds[0] >= 0) {
        g_writeFd.store(-1);
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
}

void UnixSignalWatcher::onReadable()
{
    unsigned char bytes[16];
    ssize_t count;
    // Reads until the socket is empty, when the non-blocking read returns -1: 20 waiting bytes
    // come as 16, then 4.
    while ((count = ::read(m_fds[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT received(bytes[i]);
    }
}

} // namespace wf
