#pragma once

// The pause item of the tray menu: a submenu of pause lengths while recording, a resume command
// while paused.

#include "core/base/main_queue.h" // TimePoint
#include "core/history/clip_item.h" // RecordingPause

#include <cstdint>
#include <optional>
#include <string>

namespace wf::PauseMenu {

// The minutes a timed pause has left as the menu shows them: rounded up, and at least 1 (a pause
// that has just run out but is not cleared yet still reads "1"). Pure.
std::int64_t resumeMinutes(TimePoint until, TimePoint now);

// What the pause item shows.
struct Item {
    // True: the item resumes recording when chosen and has no submenu. False: it opens the
    // submenu of pause lengths.
    bool resumes = false;
    // "menu.pause" while recording, "menu.resume" for a manual pause, "menu.resumeIn" with the
    // minutes left for a timed one; localized.
    std::string title;

    friend bool operator==(const Item&, const Item&) = default;
};

// The pause item for the store's recording pause at `now`. Localized texts are looked up at the
// moment of the call.
Item item(const std::optional<RecordingPause>& pause, TimePoint now);

// The pause a submenu choice asks for: a negative tag pauses until resumed (nullopt), any other
// its number of minutes (15 or 60).
std::optional<std::int64_t> minutesForTag(int tag);

} // namespace wf::PauseMenu
