#pragma once

#include "core/base/main_queue.h"
#include "core/input/key_event.h"

#include <functional>
#include <string>

namespace wf {

// Receives the key events a `KeyEventSource` intercepts, on the source's own thread.
class KeyEventSink {
public:
    virtual ~KeyEventSink() = default;
    // Decides one event: pass it on or swallow it. Must return quickly: the keyboard waits.
    virtual KeyVerdict handle(const KeyEvent& event) = 0;
    // The source stopped listening for a while (`reason` names why, for the log) and is
    // listening again.
    virtual void sourceInterrupted(const std::string& reason) = 0;
};

// The system's stream of keyboard events for the paste chord, on a thread of its own. The design
// calls this the session event tap; on X11 it is a key grab.
class KeyEventSource {
public:
    virtual ~KeyEventSource() = default;

    // Starts delivering events to `sink` on the source's thread and waits until that thread
    // listens or failed. Returns false when listening is not possible (the grab was refused);
    // nothing is kept then and a later call tries again. Once started it runs until destroyed.
    // `sink` must outlive the source.
    virtual bool start(KeyEventSink& sink) = 0;

    // The name of the source's thread (for the log).
    virtual std::string threadName() const = 0;

    // Runs `work` once on the source's thread after `delay`. Call on the source's thread.
    virtual TaskHandle after(Duration delay, std::function<void()> work) = 0;
};

} // namespace wf
