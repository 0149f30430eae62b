/*
 * Registers callbacks under names, posts those names and checks which callbacks ran and in what
 * order. The callbacks append to a local vector or raise a counter, so calls that should not
 * happen show up as well as missing ones. Removal is tried between posts, from inside a running
 * callback and through a scoped handle.
 */
#include "core/base/notification_center.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace wf {
namespace {

TEST(NotificationCenter, PostCallsObserversOfThatNameInOrderUntilRemoved)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    const auto first = center.observe("a", [&] { calls.push_back("a1"); });
    center.observe("b", [&] { calls.push_back("b"); });
    center.observe("a", [&] { calls.push_back("a2"); });

    center.post("a");
    EXPECT_EQ(calls, (std::vector<std::string> { "a1", "a2" }));

    center.remove(first);
    center.remove(first); // twice is harmless
    center.remove(12345);
    calls.clear();
    center.post("a");
    center.post("nobody");
    EXPECT_EQ(calls, (std::vector<std::string> { "a2" }));
    EXPECT_EQ(center.observerCount("a"), 1u);
}

TEST(NotificationCenter, ObserverMayRemoveOthersAndItselfDuringAPost)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    // Both tokens are declared first so that the callback can capture them by reference. `later`
    // is still 0 when the callback is created and gets its value before the post that reads it.
    NotificationCenter::Token self = 0;
    NotificationCenter::Token later = 0;
    self = center.observe("n", [&] {
        calls.push_back("self");
        center.remove(self);
        center.remove(later);
        center.observe("n", [&] { calls.push_back("added"); }); // runs from the next post on
    });
    later = center.observe("n", [&] { calls.push_back("later"); });

    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string> { "self" }));
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string> { "self", "added" }));
}

TEST(NotificationCenter, ScopedObservationEndsWithItsOwner)
{
    NotificationCenter center;
    int calls = 0;
    {
        ScopedObservation observation(center, center.observe("n", [&] { ++calls; }));
        // Moving must not end the observation: the post after it still counts once.
        ScopedObservation moved = std::move(observation);
        center.post("n");
    }
    center.post("n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount("n"), 0u);
}

} // namespace
} // namespace wf
