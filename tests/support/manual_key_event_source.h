#pragma once

#include "core/input/key_event_source.h"
#include "support/manual_main_queue.h"

#include <string>

namespace wf {

// A key source driven by the test: `send` hands an event to the sink on the test thread and
// gives the verdict; the source's timers run on a ManualMainQueue (the test's one thread plays
// both the tap thread and the main thread).
class ManualKeyEventSource : public KeyEventSource {
public:
    explicit ManualKeyEventSource(ManualMainQueue& queue)
        : m_queue(queue)
    { }

    // Whether `start` succeeds (the grab is accepted). True by default.
    void setCanStart(bool canStart) { m_canStart = canStart; }
    int startCalls() const { return m_startCalls; }
    bool isStarted() const { return m_sink != nullptr; }

    bool start(KeyEventSink& sink) override
    {
        ++m_startCalls;
        if (!m_canStart)
            return false;
        m_sink = &sink;
        return true;
    }
    std::string threadName() const override { return "Wrenfold.HotkeyTap"; }
    TaskHandle after(Duration delay, std::function<void()> work) override
    {
        return m_queue.after(delay, std::move(work));
    }

    // Delivers `event` to the sink (the source must be started).
    KeyVerdict send(const KeyEvent& event) { return m_sink->handle(event); }
    void interrupt(const std::string& reason) { m_sink->sourceInterrupted(reason); }

private:
    ManualMainQueue& m_queue;
    KeyEventSink* m_sink = nullptr;
    bool m_canStart = true;
    int m_startCalls = 0;
};

} // namespace wf
