#pragma once

#include "core/base/main_queue.h"

#include <functional>

namespace wf {

class Settings;

// A point on the screen in device-independent pixels, origin at the top left of the desktop.
struct ScreenPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Plays the hold-complete haptic tick. Main thread.
class HapticPerforming {
public:
    virtual ~HapticPerforming() = default;
    virtual void perform() = 0;
};

// Shows the filling ring next to the pointer while the paste chord is held. Main thread.
class RingPresenting {
public:
    virtual ~RingPresenting() = default;
    // Shows an empty ring beside `pointer` that fills up within `duration` seconds.
    virtual void show(ScreenPoint pointer, double duration) = 0;
    // Removes the ring (nothing happens when it is not shown).
    virtual void hide() = 0;
};

// Drives the ring and the haptic tick from the key tap's hold callbacks: the ring appears only
// `showDelay` into a hold (a quick paste shows nothing) and is full when the picker opens.
// Main thread only.
class HoldFeedback {
public:
    // How long a hold must last before the ring shows.
    static constexpr Duration kShowDelay { 150 };

    // `mouse` gives the pointer position when the ring is shown. Every reference must outlive
    // the feedback.
    HoldFeedback(const Settings& settings, HapticPerforming& haptics, RingPresenting& ring,
        MainQueue& mainQueue, std::function<ScreenPoint()> mouse);
    ~HoldFeedback();
    HoldFeedback(const HoldFeedback&) = delete;
    HoldFeedback& operator=(const HoldFeedback&) = delete;

    // A hold of `threshold` seconds began: schedules the ring (unless "holdRing" is off or the
    // threshold is not longer than the show delay), replacing a show still pending.
    void begin(double threshold);
    // The hold ended early: no ring, or the ring goes away.
    void cancel();
    // The hold reached the threshold: the ring goes away and, with "holdHaptics" on, the tick.
    void complete();

    // Whether a show is scheduled and has not happened yet.
    bool isPending() const { return m_pendingShow.isValid() && !m_pendingShow.isCancelled(); }

private:
    void cancelPending();

    const Settings& m_settings;
    HapticPerforming& m_haptics;
    RingPresenting& m_ring;
    MainQueue& m_mainQueue;
    std::function<ScreenPoint()> m_mouse;
    TaskHandle m_pendingShow;
};

} // namespace wf
