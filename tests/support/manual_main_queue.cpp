/*
 * Keeps scheduled work in an unsorted list and runs it from advance(), which repeatedly picks the
 * earliest due task, moves virtual time to it and calls it. Work from other threads waits in an
 * inbox under the mutex until that loop turns it into ordinary tasks. The task list itself has no
 * lock and belongs to the test thread.
 */
#include "support/manual_main_queue.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace wf {

ManualMainQueue::ManualMainQueue(TimePoint start)
    : m_wallClock(start)
{ }

TimePoint ManualMainQueue::defaultStart()
{
    // 2024-01-01 00:00:00 UTC: a fixed, recent date so tests that format times are reproducible.
    return TimePoint(std::chrono::seconds(1704067200));
}

TaskHandle ManualMainQueue::after(Duration delay, std::function<void()> work)
{
    return schedule(m_elapsed + std::max(delay, Duration(0)), Duration(0), std::move(work));
}

TaskHandle ManualMainQueue::every(Duration interval, Duration, std::function<void()> work)
{
    interval = std::max(interval, Duration(1));
    return schedule(m_elapsed + interval, interval, std::move(work));
}

void ManualMainQueue::async(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    m_inbox.push_back(std::move(work));
}

TimePoint ManualMainQueue::now() const
{
    std::lock_guard lock(m_mutex);
    return m_wallClock;
}

void ManualMainQueue::setNow(TimePoint time)
{
    std::lock_guard lock(m_mutex);
    m_wallClock = time;
}

TaskHandle ManualMainQueue::schedule(Duration due, Duration interval, std::function<void()> work)
{
    // The handle, the task and each re-queued copy of a repeating task share this flag, so setting
    // it once stops all later runs.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_tasks.push_back({ due, m_nextSequence++, interval, cancelled, std::move(work) });
    return TaskHandle(std::move(cancelled));
}

void ManualMainQueue::takeInbox()
{
    std::vector<std::function<void()>> inbox;
    {
        std::lock_guard lock(m_mutex);
        inbox.swap(m_inbox);
    }
    for (auto& work : inbox)
        schedule(m_elapsed, Duration(0), std::move(work));
}

std::ptrdiff_t ManualMainQueue::nextDue(Duration limit) const
{
    std::ptrdiff_t best = -1;
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        const Task& t = m_tasks[i];
        if (t.due > limit)
            continue;
        if (best < 0 || t.due < m_tasks[best].due
            || (t.due == m_tasks[best].due && t.sequence < m_tasks[best].sequence))
            best = static_cast<std::ptrdiff_t>(i);
    }
    return best;
}

void ManualMainQueue::moveTo(Duration elapsed)
{
    if (elapsed <= m_elapsed)
        return;
    // The wall clock shifts by the difference instead of being derived from elapsed time, so an
    // offset made by setNow() survives.
    const Duration delta = elapsed - m_elapsed;
    m_elapsed = elapsed;
    std::lock_guard lock(m_mutex);
    m_wallClock += delta;
}

void ManualMainQueue::advance(Duration duration)
{
    if (m_running)
        throw std::logic_error("ManualMainQueue::advance called from inside a task");
    m_running = true;
    // Clears the flag on an exception too, so a throwing task does not block later calls.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { m_running };

    const Duration target = m_elapsed + std::max(duration, Duration(0));
    for (;;) {
        // Repeated on every pass, so work that a task posts or cancels counts before the next
        // pick. Erasing shifts indices, so nextDue() must come after it.
        takeInbox();
        std::erase_if(m_tasks, [](const Task& t) { return t.cancelled->load(); });
        const auto index = nextDue(target);
        if (index < 0)
            break;
        // Moved out before it runs, because its work may schedule more and reallocate m_tasks.
        Task task = std::move(m_tasks[static_cast<std::size_t>(index)]);
        m_tasks.erase(m_tasks.begin() + index);
        moveTo(task.due);
        // A repeating task is put back before it runs, so that it can cancel itself.
        if (task.interval > Duration(0)) {
            // With interval 10, advance(25) runs it at 10 and 20, leaves it due at 30 and ends at
            // 25. The work is copied, not moved, since it is still called below.
            m_tasks.push_back({ task.due + task.interval, m_nextSequence++, task.interval,
                task.cancelled, task.work });
        }
        task.work();
    }
    moveTo(target);
}

void ManualMainQueue::runUntilIdle()
{
    advance(Duration(0));
}

std::size_t ManualMainQueue::pendingCount() const
{
    std::size_t count = 0;
    for (const Task& t : m_tasks)
        count += !t.cancelled->load();
    std::lock_guard lock(m_mutex);
    return count + m_inbox.size();
}

std::size_t ManualMainQueue::repeatingCount() const
{
    return static_cast<std::size_t>(std::count_if(m_tasks.begin(), m_tasks.end(),
        [](const Task& t) { return t.interval > Duration(0) && !t.cancelled->load(); }));
}

} // namespace wf
