// Headless: QtMainQueue needs an event loop, not a display, so it is tested with a
// QCoreApplication among the fast unit tests.
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/system_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace wf {
namespace {

using std::chrono::milliseconds;

// Runs the event loop until `done` holds or ten seconds pass (a bound for a broken build, not a
// timing assertion).
template <class Predicate> bool spinUntil(Predicate done)
{
    QEventLoop loop;
    QTimer deadline;
    // A single-shot timer turns inactive once it fires, and that is what ends the loop below.
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(10000);
    while (!done() && deadline.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Asked once more, because the last pass may have fulfilled the condition just as the deadline
    // fired.
    return done();
}

TEST(QtMainQueue, DelayedWorkRunsInDueOrderFifoAmongEqualDelays)
{
    QtMainQueue queue;
    std::vector<std::string> order;
    queue.after(milliseconds(60), [&] { order.push_back("60"); });
    queue.after(milliseconds(20), [&] { order.push_back("20a"); });
    queue.after(milliseconds(20), [&] { order.push_back("20b"); });
    queue.after(milliseconds(0), [&] { order.push_back("0"); });
    queue.async([&] { order.push_back("async"); });
    ASSERT_TRUE(spinUntil([&] { return order.size() == 5; }));
    // "0" comes before "async" because both are due at once and it was queued first; "20a" and
    // "20b" likewise keep their order, while "60", queued first of all, runs last.
    EXPECT_EQ(order, (std::vector<std::string> { "0", "async", "20a", "20b", "60" }));
}

TEST(QtMainQueue, CancelledWorkDoesNotRunAndRepeatingWorkStopsWhenCancelled)
{
    QtMainQueue queue;
    bool cancelledRan = false;
    auto handle = queue.after(milliseconds(10), [&] { cancelledRan = true; });
    handle.cancel();

    int ticks = 0;
    TaskHandle tick;
    // The handle is declared before the lambda that captures it, so the callback can cancel its
    // own repetition. The assignment is done by the time the event loop first runs the callback.
    tick = queue.every(milliseconds(5), milliseconds(0), [&] {
        if (++ticks == 3)
            tick.cancel();
    });
    bool later = false;
    // At one tick every 5 ms about sixteen would fit into this wait, so a cancel that did not work
    // would show as more than three. The cancelled 10 ms task would also have been due by then.
    queue.after(milliseconds(80), [&] { later = true; });
    ASSERT_TRUE(spinUntil([&] { return later; }));
    EXPECT_FALSE(cancelledRan);
    EXPECT_EQ(ticks, 3);
}

TEST(QtMainQueue, AsyncFromOtherThreadsRunsOnTheMainThread)
{
    QtMainQueue queue;
    const auto mainThread = std::this_thread::get_id();
    int runs = 0;
    bool allOnMain = true;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 50; ++j)
                queue.async([&] {
                    // Neither variable is atomic: this is sound only because the queue runs the
                    // work on one thread, the one that also reads them.
                    ++runs;
                    allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                });
        });
    }
    // After the joins all 4 * 50 = 200 tasks have been queued, and the loop below runs them.
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(spinUntil([&] { return runs == 200; }));
    EXPECT_TRUE(allOnMain);
}

TEST(QtMainQueue, DestroyingTheQueueDropsWorkNotYetRun)
{
    bool ran = false;
    {
        QtMainQueue queue;
        queue.after(milliseconds(0), [&] { ran = true; });
        queue.async([&] { ran = true; });
    }
    // The queue is gone but ran is still alive. Both calls are made so that leftover timers as
    // well as posted events get their chance to run and set it.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace wf

int main(int argc, char** argv)
{
    // Must exist before the tests run, since the event loops and timers in them depend on it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
