/*
 * Drives HoldFeedback through hand-stepped time, with a ring and a haptics device that merely
 * record what they are told. The ring follows begin by 150 ms and is asked to fill for what is
 * left of the threshold. A cancel drops a waiting ring, while complete hides it and gives one
 * haptic tick.
 */
#include "core/base/notification_center.h"
#include "core/config/settings.h"
#include "core/input/hold_feedback.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

using namespace std::chrono_literals;

struct RecordingRing : RingPresenting {
    void show(ScreenPoint pointer, double duration) override
    {
        shows.push_back({ pointer, duration });
        visible = true;
    }
    void hide() override { visible = false; }
    std::vector<std::pair<ScreenPoint, double>> shows;
    bool visible = false;
};

struct CountingHaptics : HapticPerforming {
    void perform() override { ++count; }
    int count = 0;
};

class HoldFeedbackTest : public ::testing::Test {
protected:
    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    ManualMainQueue queue;
    RecordingRing ring;
    CountingHaptics haptics;
    ScreenPoint pointer { 100, 200 };
    // Declared last because it is built from the members above and must be destroyed before them.
    // The lambda reads pointer when it is called, so a test can move the pointer after begin.
    HoldFeedback feedback { settings, haptics, ring, queue, [this] { return pointer; } };
};

TEST_F(HoldFeedbackTest, AQuickPasteShowsNothing)
{
    feedback.begin(0.45);
    queue.advance(100ms);
    feedback.cancel();
    // Runs far past the 150 ms mark, so a show that outlived cancel would be caught.
    queue.advance(1s);
    EXPECT_TRUE(ring.shows.empty());
    EXPECT_EQ(haptics.count, 0);
}

TEST_F(HoldFeedbackTest, RingShowsAtThePointerOfThatMomentAndFillsUntilThePickerOpens)
{
    feedback.begin(0.45);
    queue.advance(100ms);
    pointer = { 300, 40 };
    // 100 + 49 = 149 ms is still too early; the next millisecond reaches 150 and leaves 0.45 -
    // 0.15 = 0.30 s to fill.
    queue.advance(49ms);
    EXPECT_TRUE(ring.shows.empty());
    queue.advance(1ms);
    ASSERT_EQ(ring.shows.size(), 1u);
    EXPECT_EQ(ring.shows[0].first, (ScreenPoint { 300, 40 }));
    EXPECT_DOUBLE_EQ(ring.shows[0].second, 0.30);
    queue.advance(300ms);
    feedback.complete();
    EXPECT_FALSE(ring.visible);
    EXPECT_EQ(haptics.count, 1);
}

TEST_F(HoldFeedbackTest, SecondBeginLeavesOnlyItsOwnShow)
{
    feedback.begin(0.45);
    queue.advance(100ms);
    feedback.begin(1.0);
    // Now 200 ms after the first begin, whose show was due at 150, but 100 ms after the second,
    // whose show is due at 250.
    queue.advance(100ms);
    EXPECT_TRUE(ring.shows.empty()) << "the first hold's show was not cancelled";
    queue.advance(50ms);
    ASSERT_EQ(ring.shows.size(), 1u);
    EXPECT_DOUBLE_EQ(ring.shows[0].second, 0.85);
}

TEST_F(HoldFeedbackTest, SwitchesAndShortThresholds)
{
    struct Case {
        bool ringOn, hapticsOn;
        double threshold;
        std::size_t shows;
        int ticks;
    };
    // Ring and haptics switch off independently, and a threshold of 0.15 s leaves no time to fill,
    // so that round gives a tick without a ring. One feedback object serves all rounds, so a
    // changed setting must take effect at the next hold.
    for (const Case c : { Case { false, true, 0.45, 0, 1 }, Case { true, false, 0.45, 1, 0 },
             Case { true, true, 0.15, 0, 1 } }) {
        defaults.setValue(settings_key::holdRing, c.ringOn);
        defaults.setValue(settings_key::holdHaptics, c.hapticsOn);
        ring.shows.clear();
        haptics.count = 0;
        feedback.begin(c.threshold);
        queue.advance(
            std::chrono::duration_cast<Duration>(std::chrono::duration<double>(c.threshold)));
        feedback.complete();
        EXPECT_EQ(ring.shows.size(), c.shows) << c.ringOn << c.hapticsOn << c.threshold;
        EXPECT_EQ(haptics.count, c.ticks) << c.ringOn << c.hapticsOn << c.threshold;
        EXPECT_FALSE(feedback.isPending());
    }
}

} // namespace
} // namespace wf
