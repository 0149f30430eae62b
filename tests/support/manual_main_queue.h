#pragma once

#include "core/base/main_queue.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace wf {

// A main queue and clock whose time moves only when the test says so. Scheduled work runs inside
// `advance` / `runUntilIdle`, on the calling (test) thread, in order of due time and, among equal
// times, in the order it was scheduled. Timers count virtual elapsed time; the wall clock `now()`
// moves with it and can also be set by hand (`setNow`), which, as on a real system, does not fire
// or delay timers.
class ManualMainQueue : public MainQueue, public Clock {
public:
    // The wall clock starts at `start` (by default 2024-01-01 00:00:00 UTC).
    explicit ManualMainQueue(TimePoint start = defaultStart());

    // Due at elapsed() + delay; a negative delay counts as zero.
    TaskHandle after(Duration delay, std::function<void()> work) override;
    // First run at elapsed() + interval, then every `interval` after the previous due time (no
    // drift). Runs at the nominal time: `tolerance` is accepted and ignored. An interval under one
    // millisecond counts as one millisecond, so a repeating task cannot starve `advance`.
    TaskHandle every(Duration interval, Duration tolerance, std::function<void()> work) override;
    // Queued from any thread; runs at the current virtual time on the next advance/runUntilIdle,
    // after work already due at that time.
    void async(std::function<void()> work) override;

    // Wall-clock time. Any thread.
    TimePoint now() const override;
    // Sets the wall clock without moving virtual elapsed time (timers are unaffected).
    void setNow(TimePoint time);

    // Runs, one at a time and in order, everything due within the next `duration`, moving the
    // clock to each task's due time before it runs, and ends with the clock `duration` later.
    // Work scheduled by a running task runs too if it falls due in the window. Test thread only;
    // not re-entrant.
    void advance(Duration duration);
    // Runs everything due now (async work, zero delays, and what they schedule for now) without
    // moving the clock.
    void runUntilIdle();

    // Virtual time elapsed since construction.
    Duration elapsed() const { return m_elapsed; }
    // Scheduled work not yet run and not cancelled (repeating tasks count once), plus queued
    // async work.
    std::size_t pendingCount() const;
    // Repeating tasks not cancelled: whether something would wake an idle program.
    std::size_t repeatingCount() const;

    static TimePoint defaultStart();

private:
    struct Task {
        Duration due;
        std::uint64_t sequence;
        Duration interval; // zero: runs once
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::function<void()> work;
    };

    TaskHandle schedule(Duration due, Duration interval, std::function<void()> work);
    void takeInbox();
    // Index of the earliest task due at or before `limit`, or -1.
    std::ptrdiff_t nextDue(Duration limit) const;
    void moveTo(Duration elapsed);

    std::vector<Task> m_tasks;
    std::uint64_t m_nextSequence = 0;
    Duration m_elapsed { 0 };
    bool m_running = false;

    mutable std::mutex m_mutex; // guards m_wallClock and m_inbox
    TimePoint m_wallClock;
    std::vector<std::function<void()>> m_inbox;
};

} // namespace wf
