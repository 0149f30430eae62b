#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace wf {

using Duration = std::chrono::milliseconds;
// Wall-clock time. Stored files count seconds from 2001-01-01 UTC; convert at the edges only.
using TimePoint = std::chrono::system_clock::time_point;

// The wall clock as core sees it. Production reads the system clock; tests set it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // The current wall-clock time. Any thread.
    virtual TimePoint now() const = 0;
};

// Handle to scheduled work. Copies share the work; dropping every handle does NOT cancel it.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<std::atomic<bool>> cancelled)
        : m_cancelled(std::move(cancelled))
    { }

    // Prevents the work from running again (a run in progress finishes). Idempotent; main thread.
    void cancel()
    {
        if (m_cancelled)
            m_cancelled->store(true);
    }
    bool isCancelled() const { return !m_cancelled || m_cancelled->load(); }
    bool isValid() const { return static_cast<bool>(m_cancelled); }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

// The main thread's event queue. Core never sleeps: it schedules here.
class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Runs `work` once on the main thread after `delay` (zero: on the next turn of the loop).
    // Call on the main thread.
    virtual TaskHandle after(Duration delay, std::function<void()> work) = 0;

    // Runs `work` on the main thread every `interval`, each run allowed to slip by up to
    // `tolerance` so the system can coalesce wake-ups, until cancelled. Main thread.
    virtual TaskHandle every(Duration interval, Duration tolerance, std::function<void()> work) = 0;

    // Runs `work` on the main thread as soon as possible. Safe to call from any thread.
    virtual void async(std::function<void()> work) = 0;
};

} // namespace wf
