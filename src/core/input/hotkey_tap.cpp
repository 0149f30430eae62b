/*
 * Tells a short Ctrl+V from a long one while the key events are held up for a verdict. A press is
 * swallowed and starts a timer; a key-up before it fires runs the paste action, and the timer
 * firing first opens the popup instead. The detector state is shared with the timer and
 * popupClosed(), so it is touched only under the lock, while callbacks and the paste action run
 * outside it. The on... callbacks are posted to the main queue.
 */
#include "core/input/hotkey_tap.h"

#include "core/config/log.h"
#include "core/config/settings.h"

#include <chrono>

namespace wf {

HotkeyTap::HotkeyTap(const Settings& settings, KeyEventSource& source, MainQueue& mainQueue,
    std::function<void()> pasteAction, std::function<std::optional<std::string>()> frontBundleID,
    std::optional<std::string> ownBundleID)
    : m_settings(settings)
    , m_source(source)
    , m_mainQueue(mainQueue)
    , m_pasteAction(std::move(pasteAction))
    , m_frontBundleID(std::move(frontBundleID))
    , m_ownBundleID(std::move(ownBundleID))
    , m_alive(std::make_shared<std::atomic<bool>>(true))
{ }

HotkeyTap::~HotkeyTap()
{
    // Posted work and the hold timer check this flag before they use `this`, and do nothing once
    // it is false.
    m_alive->store(false);
}

bool HotkeyTap::start()
{
    // A repeated call succeeds without starting the source again; after a failed start the flag
    // stays false, so the call can be retried.
    if (m_running.load())
        return true;
    if (!m_source.start(*this))
        return false;
    m_running.store(true);
    log::notice("tap started on thread %s", m_source.threadName().c_str());
    return true;
}

void HotkeyTap::popupClosed()
{
    std::lock_guard guard(m_lock);
    m_detector.popupOpen = false;
}

void HotkeyTap::sourceInterrupted(const std::string& reason)
{
    const long count = ++m_disabledCount;
    log::notice("tap disabled type=%s count=%ld", reason.c_str(), count);
}

KeyVerdict HotkeyTap::handle(const KeyEvent& event)
{
    // The keyboard waits for this answer; a slow one is worth knowing about.
    const auto started = std::chrono::steady_clock::now();
    const KeyVerdict verdict = decide(event);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    if (elapsed.count() > kSlowHandlerSeconds)
        log::notice("tap handler slow seconds=%f", elapsed.count());
    return verdict;
}

KeyVerdict HotkeyTap::decide(const KeyEvent& event)
{
    // Synthetic events pass untouched, so a simulated Ctrl+V is not taken for a new hold.
    if (event.synthetic || event.keyCode != kKeyCodeV)
        return KeyVerdict::pass;

    const bool isDown = event.type == KeyEvent::Type::keyDown;
    const bool repeatDown = isDown && event.autoRepeat;
    // A fresh press is judged anew, even if the key-up of an earlier excluded press never arrived.
    if (isDown && !event.autoRepeat)
        m_passingThrough = false;

    bool vIsDown;
    {
        std::lock_guard guard(m_lock);
        vIsDown = m_detector.vIsDown;
    }
    // Exclusion is checked only while no swallowed press is down. Once a press was swallowed, its
    // repeats and key-up stay with the detector, whichever application is in front by then.
    if (!vIsDown) {
        // The repeats and the key-up of an excluded press pass too, even when another
        // application came to the front in the middle of it.
        if (m_passingThrough) {
            if (!isDown)
                m_passingThrough = false;
            return KeyVerdict::pass;
        }
        if (isExcluded()) {
            if (isDown && !repeatDown && (event.flags & key_flag::command))
                m_passingThrough = true;
            return KeyVerdict::pass;
        }
    }

    Decision decision;
    {
        std::lock_guard guard(m_lock);
        decision = decideLocked(event, repeatDown);
    }
    carryOut(decision.action);
    return decision.verdict;
}

bool HotkeyTap::isExcluded() const
{
    // With no known front application nothing is excluded. The list is read from the settings on
    // each call, so an edit applies without a restart.
    const auto front = m_frontBundleID ? m_frontBundleID() : std::nullopt;
    if (!front)
        return false;
    if (m_ownBundleID && *m_ownBundleID == *front)
        return true;
    const auto listed = m_settings.defaults().string(settings_key::holdDisabledApps);
    return listed && Settings::parseBundleIDs(*listed).contains(*front);
}

// Moves the detector one step and names the follow-up without running it; the caller must hold
// m_lock.
HotkeyTap::Decision HotkeyTap::decideLocked(const KeyEvent& event, bool repeatDown)
{
    HoldDetector& d = m_detector;
    if (event.type == KeyEvent::Type::keyDown) {
        if (d.vIsDown && repeatDown)
            return { KeyVerdict::swallow, Action::none };
        // Ctrl must be the only modifier within the mask, so Ctrl+Shift+V reaches the application.
        if ((event.flags & key_flag::modifierMask) == key_flag::command) {
            d.vIsDown = true;
            d.pending = true;
            return { KeyVerdict::swallow, Action::startHold };
        }
        return { KeyVerdict::pass, Action::none };
    }
    // The key-up is matched by vIsDown and not by its flags, because Ctrl may be let go before V.
    if (!d.vIsDown)
        return { KeyVerdict::pass, Action::none };
    // Still pending means the timer has not fired, so this was a short press. Clearing the flag
    // under the lock makes a timer that fires just afterwards return without opening the popup.
    if (d.pending) {
        d.vIsDown = false;
        d.pending = false;
        return { KeyVerdict::swallow, Action::shortPress };
    }
    d.vIsDown = false;
    return { KeyVerdict::swallow, d.popupOpen ? Action::releasedAfterOpen : Action::none };
}

void HotkeyTap::carryOut(Action action)
{
    switch (action) {
    case Action::none:
        return;
    case Action::startHold: {
        const double threshold = m_settings.holdThreshold();
        // A second fresh press before the first one's key-up starts a new hold: the old timer
        // must not cut the new one short.
        m_holdTimer.cancel();
        std::weak_ptr<std::atomic<bool>> alive = m_alive;
        m_holdTimer = m_source.after(
            std::chrono::duration_cast<Duration>(std::chrono::duration<double>(threshold)),
            [this, alive] {
                if (auto a = alive.lock(); a && a->load())
                    timerFired();
            });
        toMain([this, threshold] {
            if (onHoldBegan)
                onHoldBegan(threshold);
        });
        return;
    }
    case Action::shortPress:
        m_holdTimer.cancel();
        toMain([this] {
            if (onHoldCancelled)
                onHoldCancelled();
        });
        // Called directly on the thread that delivered the event, not through the main queue, so
        // its run time counts towards the slow-handler measurement.
        if (m_pasteAction)
            m_pasteAction();
        return;
    case Action::releasedAfterOpen:
        toMain([this] {
            if (onReleaseWhilePopup)
                onReleaseWhilePopup();
        });
        return;
    }
}

void HotkeyTap::timerFired()
{
    {
        std::lock_guard guard(m_lock);
        // The key-up got the lock first and the press was already settled as short.
        if (!m_detector.pending)
            return;
        m_detector.pending = false;
        // Set before onLongPress is posted, so a key-up arriving in between already counts as a
        // release with the popup open. It stays set until popupClosed().
        m_detector.popupOpen = true;
    }
    toMain([this] {
        if (onLongPress)
            onLongPress();
    });
}

void HotkeyTap::toMain(std::function<void()> work)
{
    // Held weakly, so queued work does not keep the flag alive after the tap is gone.
    std::weak_ptr<std::atomic<bool>> alive = m_alive;
    m_mainQueue.async([alive, work = std::move(work)] {
        if (auto a = alive.lock(); a && a->load())
            work();
    });
}

} // namespace wf
