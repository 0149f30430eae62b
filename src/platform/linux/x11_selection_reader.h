#pragma once

#include "core/history/pasteboard.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wf {

// Reads the CLIPBOARD selection on a thread of its own, over an X connection of its own, so that
// a slow, large or silent owner never holds up the main thread. Qt's clipboard reads
// synchronously on the main thread and waits up to five seconds for each answer; a 10 MB text
// handed over in INCR pieces occupies it for a fifth of a second.
//
// One read at a time: a new request abandons one in progress (its result is never delivered).
// Before any data, the reader asks for the targets; an offer with a marker type of the policy, or
// with x-kde-passwordManagerHint "secret", is not read further. Targets are mapped to
// representations by the MIME table (x11_mime.h).
class X11SelectionReader {
public:
    struct Result {
        // What was read (its `changeCount` is left for the pasteboard to fill in). Its types are
        // as `Pasteboard::types()` reports them: protocol targets left out, "text/plain" added
        // for the X11 text targets, the concealed marker added for a secret hint.
        PasteboardOffer offer;
        // The owner did not answer in time: whatever was read before is kept.
        bool unresponsive = false;
        // The reader's own connection to the X server broke: nothing above is to be trusted.
        // (The server closes a client's connection when it is killed, e.g. with xkill, or after
        // a protocol error.)
        bool connectionLost = false;
    };
    using Delivery = std::function<void(std::uint64_t generation, Result result)>;

    // `deliver` runs on the reader's thread with the result of each request that was not
    // abandoned. The display is the one of $DISPLAY.
    explicit X11SelectionReader(Delivery deliver);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    // Whether the reader has its own connection to the X server (else every request is
    // delivered at once as unresponsive).
    bool isConnected() const;

    // Reads the current offer: its targets and the representations the policy wants, each up to
    // its `maxBytes` (at most kMaxBytes). A representation whose size is over that, as announced
    // (an INCR transfer, a property larger than that) or as it arrives, is not read further and
    // counts in `oversizedBytes`. Abandons an earlier request still running or waiting.
    void request(std::uint64_t generation, ReadPolicy policy);
    // Abandons any request not yet delivered.
    void cancel();

    // How long one answer of the owner may take before it counts as unresponsive; each piece of
    // an INCR transfer is one answer.
    static constexpr std::chrono::milliseconds kAnswerTimeout { 3000 };
    // The name of the reader's window, so that it can be told apart (and tests can find it).
    static constexpr const char* kWindowName = "wrenfold clipboard reader";
    // Largest representation ever read (whatever a request allows).
    static constexpr std::size_t kMaxBytes = std::size_t(512) * 1024 * 1024;

    struct Connection;

private:
    struct Job {
        std::uint64_t generation = 0;
        ReadPolicy policy;
    };

    void run();
    bool abandoned(std::uint64_t generation) const;

    Delivery m_deliver;
    std::unique_ptr<Connection> m_connection;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_pending;
    bool m_stop = false;
    // The newest generation asked for; a job of an older one is abandoned.
    std::atomic<std::uint64_t> m_latest { 0 };
    std::thread m_thread;
};

} // namespace wf
