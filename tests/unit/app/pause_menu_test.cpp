/*
 * Checks the menu item that pauses or resumes recording, and the menu bar icon that goes with it.
 * A RecordingPause with an end time yields the minutes left, one without an end lasts until it is
 * resumed, and no pause at all offers to start one. The current time is passed in, so the results
 * don't depend on the real clock.
 */
#include "core/app/menu_bar_icon.h"
#include "core/app/pause_menu.h"
#include "core/config/l10n.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

using namespace std::chrono_literals;

const TimePoint kNow = TimePoint {} + 1000h;

TEST(PauseMenuTest, MinutesLeftAreRoundedUpAndAtLeastOne)
{
    // Any started minute counts as a whole one, so 15 min and 1 ms give 16, while exactly 15 min
    // stay 15. Zero and negative rests are raised to 1.
    const struct {
        Duration left;
        std::int64_t minutes;
    } cases[] = {
        { 14min + 10s, 15 },
        { 20s, 1 },
        { 15min, 15 },
        { 15min + 1ms, 16 },
        { 60min, 60 },
        { 0s, 1 }, // ran out, not cleared yet
        { -5min, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PauseMenu::resumeMinutes(kNow + c.left, kNow), c.minutes) << c.left.count();
}

TEST(PauseMenuTest, ItemOffersPausesOrResume)
{
    const auto saved = L10n::lookup;
    // Only the timed text needs its {0} placeholder; other keys come back as they are. The checks
    // below don't end the test on failure, so the old lookup is always put back.
    L10n::lookup = [](std::string_view key) {
        return key == "menu.resumeIn" ? std::string("Resume ({0} min)") : std::string(key);
    };
    EXPECT_EQ(PauseMenu::item(std::nullopt, kNow), (PauseMenu::Item { false, "menu.pause" }));
    EXPECT_EQ(PauseMenu::item(RecordingPause {}, kNow), (PauseMenu::Item { true, "menu.resume" }));
    EXPECT_EQ(PauseMenu::item(RecordingPause { kNow + 14min + 10s }, kNow),
        (PauseMenu::Item { true, "Resume (15 min)" }));
    L10n::lookup = saved;
}

TEST(PauseMenuTest, NegativeTagPausesUntilResumed)
{
    EXPECT_EQ(PauseMenu::minutesForTag(-1), std::nullopt);
    EXPECT_EQ(PauseMenu::minutesForTag(15), 15);
    EXPECT_EQ(PauseMenu::minutesForTag(60), 60);
}

TEST(MenuBarIconTest, MissingPermissionOutranksPause)
{
    using MenuBarIcon::Style;
    const std::optional<RecordingPause> none;
    // style() takes no current time, so a pause with an end and one without must look the same.
    const std::optional<RecordingPause> manual = RecordingPause {};
    const std::optional<RecordingPause> timed = RecordingPause { kNow + 1min };
    const struct {
        bool missing;
        std::optional<RecordingPause> pause;
        Style style;
    } cases[] = {
        { false, none, Style::normal },
        { false, manual, Style::paused },
        { false, timed, Style::paused },
        { true, none, Style::warning },
        { true, manual, Style::warning },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuBarIcon::style(c.missing, c.pause), c.style);
}

} // namespace
} // namespace wf
