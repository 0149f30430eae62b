/*
 * Times the ring and the haptic tick of a hold. begin() queues a delayed show, and cancel() and
 * complete() both withdraw it and hide the ring, so at most one show is pending at a time.
 */
#include "core/input/hold_feedback.h"

#include "core/config/settings.h"

#include <chrono>

namespace wf {

HoldFeedback::HoldFeedback(const Settings& settings, HapticPerforming& haptics,
    RingPresenting& ring, MainQueue& mainQueue, std::function<ScreenPoint()> mouse)
    : m_settings(settings)
    , m_haptics(haptics)
    , m_ring(ring)
    , m_mainQueue(mainQueue)
    , m_mouse(std::move(mouse))
{ }

HoldFeedback::~HoldFeedback()
{
    // The queued task captures a bare `this`, so it must not outlive the object.
    cancelPending();
}

void HoldFeedback::cancelPending()
{
    m_pendingShow.cancel();
    m_pendingShow = TaskHandle {};
}

void HoldFeedback::begin(double threshold)
{
    cancelPending();
    if (!m_settings.holdRing())
        return;
    const double delay = std::chrono::duration<double>(kShowDelay).count();
    if (!(threshold > delay))
        return;
    // The ring appears late and must still be full at the threshold, so it fills in the time left:
    // a 0.5 s threshold with a 0.15 s delay would leave 0.35 s.
    m_pendingShow = m_mainQueue.after(kShowDelay, [this, fill = threshold - delay] {
        m_pendingShow = TaskHandle {};
        // Read now, not at the key-down: the pointer may have moved meanwhile.
        m_ring.show(m_mouse ? m_mouse() : ScreenPoint {}, fill);
    });
}

void HoldFeedback::cancel()
{
    cancelPending();
    m_ring.hide();
}

void HoldFeedback::complete()
{
    cancelPending();
    m_ring.hide();
    if (m_settings.holdHaptics())
        m_haptics.perform();
}

} // namespace wf
