/*
 * Checks the hand-driven main queue that other tests use instead of real time. Work is put in with
 * after(), every() or async() and runs only when the test calls advance() or runUntilIdle(), on
 * the calling thread and at a virtual time. Elapsed time, which decides when timers are due, and
 * the wall clock move together under advance(), but setNow() shifts the wall clock alone.
 */
#include "support/manual_main_queue.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace wf {
namespace {

using std::chrono::milliseconds;

// The log takes the virtual time at which each task runs, so one comparison checks both the order
// and the moment.
class ManualMainQueueTest : public ::testing::Test {
protected:
    // Records "<label>@<elapsed ms>" for every run.
    std::function<void()> record(std::string label)
    {
        return
            [this, label] { log.push_back(label + "@" + std::to_string(queue.elapsed().count())); };
    }

    ManualMainQueue queue;
    std::vector<std::string> log;
};

TEST_F(ManualMainQueueTest, DelayedWorkRunsInDueOrderAtItsVirtualTimeFifoAmongEqualTimes)
{
    // Put in out of order on purpose. Tasks "a" and "b" are due at the same time and must keep the
    // order in which they were added.
    queue.after(milliseconds(300), record("c"));
    queue.after(milliseconds(100), record("a"));
    queue.after(milliseconds(100), record("b"));
    queue.after(milliseconds(0), record("zero"));

    queue.advance(milliseconds(99));
    EXPECT_EQ(log, (std::vector<std::string> { "zero@0" }));
    queue.advance(milliseconds(1));
    EXPECT_EQ(log, (std::vector<std::string> { "zero@0", "a@100", "b@100" }));
    // One large step still runs "c" at 300 and not at the end of the step, while the elapsed time
    // ends at 99 + 1 + 1000 = 1100.
    queue.advance(milliseconds(1000));
    EXPECT_EQ(log, (std::vector<std::string> { "zero@0", "a@100", "b@100", "c@300" }));
    EXPECT_EQ(queue.elapsed(), milliseconds(1100));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(ManualMainQueueTest, WorkScheduledByRunningWorkRunsWhenItFallsInsideTheWindow)
{
    // The nested delays count from the running task's time, 100, not from the end of the step: 150
    // falls inside the window of 200, while 600 stays pending.
    queue.after(milliseconds(100), [this] {
        record("first")();
        queue.after(milliseconds(50), record("nested"));
        queue.after(milliseconds(500), record("late"));
    });
    queue.advance(milliseconds(200));
    EXPECT_EQ(log, (std::vector<std::string> { "first@100", "nested@150" }));
    EXPECT_EQ(queue.pendingCount(), 1u);
}

TEST_F(ManualMainQueueTest, CancelledWorkNeverRuns)
{
    auto handle = queue.after(milliseconds(100), record("cancelled"));
    // A task may cancel another that is due at the same time but scheduled later.
    TaskHandle later;
    // Captured by reference, because the handle gets its task only on the next line. The
    // cancelling task was added first, so it runs first at 200.
    queue.after(milliseconds(200), [&] { later.cancel(); });
    later = queue.after(milliseconds(200), record("later"));
    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    queue.advance(milliseconds(1000));
    EXPECT_TRUE(log.empty());
}

TEST_F(ManualMainQueueTest, RepeatingWorkRunsEveryIntervalWithoutDriftUntilCancelled)
{
    TaskHandle tick = queue.every(milliseconds(200), milliseconds(100), record("tick"));
    // Ticks are due at multiples of the interval, 200, 400 and 600; the 50 ms left over start no
    // extra one.
    queue.advance(milliseconds(650));
    EXPECT_EQ(log, (std::vector<std::string> { "tick@200", "tick@400", "tick@600" }));
    tick.cancel();
    queue.advance(milliseconds(1000));
    EXPECT_EQ(log.size(), 3u);

    // Cancelling from inside its own run stops it.
    int runs = 0;
    TaskHandle self;
    // The task reaches its own handle by reference, so the variable must exist before every()
    // returns it. The second run cancels, and none of the later ones within 100 ms happens.
    self = queue.every(milliseconds(10), milliseconds(0), [&] {
        if (++runs == 2)
            self.cancel();
    });
    queue.advance(milliseconds(100));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(ManualMainQueueTest, AsyncWorkFromOtherThreadsRunsOnTheNextDrainOnTheTestThread)
{
    const auto testThread = std::this_thread::get_id();
    int runs = 0;
    bool allOnTestThread = true;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // Four threads add 100 tasks each. The plain counter needs no lock, because the tasks only
        // run on the test thread after all threads have been joined.
        threads.emplace_back([&] {
            for (int j = 0; j < 100; ++j) {
                queue.async([&] {
                    ++runs;
                    allOnTestThread = allOnTestThread && std::this_thread::get_id() == testThread;
                });
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(queue.pendingCount(), 400u);
    queue.runUntilIdle();
    EXPECT_EQ(runs, 400);
    EXPECT_TRUE(allOnTestThread);
    // Draining the queue runs what is due but moves no time.
    EXPECT_EQ(queue.elapsed(), milliseconds(0));
}

TEST_F(ManualMainQueueTest, WallClockFollowsAdvanceAndCanBeSetWithoutFiringTimers)
{
    const TimePoint start = queue.now();
    queue.after(milliseconds(1000), record("timer"));
    queue.advance(milliseconds(250));
    EXPECT_EQ(queue.now(), start + milliseconds(250));

    // Two days forward on the wall clock must not make the timer due, as it counts elapsed time:
    // 250 ms have passed and 750 are still to go.
    queue.setNow(start + std::chrono::hours(48));
    queue.runUntilIdle();
    EXPECT_TRUE(log.empty());
    queue.advance(milliseconds(750));
    EXPECT_EQ(log, (std::vector<std::string> { "timer@1000" }));
    // The later advance adds to the clock that was set, so the jump of 48 hours stays.
    EXPECT_EQ(queue.now(), start + std::chrono::hours(48) + milliseconds(750));
}

} // namespace
} // namespace wf
