/*
 * Derives the pause item's text and behaviour from the current pause, and turns a submenu tag into
 * a pause length.
 */
#include "core/app/pause_menu.h"

#include "core/config/l10n.h"

#include <algorithm>
#include <chrono>

namespace wf::PauseMenu {

std::int64_t resumeMinutes(TimePoint until, TimePoint now)
{
    using namespace std::chrono;
    // Whole milliseconds are rounded up to minutes: 60,001 ms left gives 2, exactly 60,000 gives
    // 1.
    const auto left = duration_cast<milliseconds>(until - now).count();
    constexpr std::int64_t minute = 60'000;
    // Ceiling of a possibly negative quotient, then the floor of 1.
    const std::int64_t minutes = left > 0 ? (left + minute - 1) / minute : 0;
    return std::max<std::int64_t>(minutes, 1);
}

Item item(const std::optional<RecordingPause>& pause, TimePoint now)
{
    if (!pause)
        return { false, L10n::lookup("menu.pause") };
    // Tested before the dereference below, since a manual pause has no end time.
    if (!pause->until)
        return { true, L10n::lookup("menu.resume") };
    return { true, L10n::format("menu.resumeIn", { resumeMinutes(*pause->until, now) }) };
}

std::optional<std::int64_t> minutesForTag(int tag)
{
    if (tag < 0)
        return std::nullopt;
    return tag;
}

} // namespace wf::PauseMenu
