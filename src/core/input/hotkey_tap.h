#pragma once

#include "core/base/main_queue.h"
#include "core/input/key_event_source.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace wf {

class Settings;

// The state of one held paste chord. Read and written only while `HotkeyTap::lock()` is held.
struct HoldDetector {
    // The tap swallowed a Ctrl+V key-down and has not yet seen the V key-up.
    bool vIsDown = false;
    // The hold timer of that press is running and has not fired.
    bool pending = false;
    // A long press opened the picker, and the shell has not yet reported it closed.
    bool popupOpen = false;
};

// Tells a normal paste from a long press of the same chord. It sits in the key stream of the
// session (a `KeyEventSource`, on its own thread), swallows the user's V key-down and key-up
// while only Ctrl is held, and decides at the key-up or when the hold timer fires: a short press
// is replayed as a paste (`pasteAction`, on the tap thread), a long press raises `onLongPress`.
//
// Threads: `handle`, the hold timer and the paste of a short press run on the source's thread;
// the four callbacks are handed to the main thread through `mainQueue.async`; `lock()` guards the
// detector, which the shell clears (`popupOpen`) on the main thread when the picker closes.
class HotkeyTap final : public KeyEventSink {
public:
    // Set by the shell before `start`; called on the main thread.
    std::function<void()> onLongPress;
    std::function<void()> onReleaseWhilePopup;
    std::function<void(double threshold)> onHoldBegan;
    std::function<void()> onHoldCancelled;

    // `pasteAction` posts one paste (called on the tap thread for a short press).
    // `frontBundleID` gives the identifier of the application in front, or none; any thread.
    // `ownBundleID` is this application's identifier. Every reference must outlive the tap.
    HotkeyTap(const Settings& settings, KeyEventSource& source, MainQueue& mainQueue,
        std::function<void()> pasteAction,
        std::function<std::optional<std::string>()> frontBundleID,
        std::optional<std::string> ownBundleID);
    ~HotkeyTap() override;
    HotkeyTap(const HotkeyTap&) = delete;
    HotkeyTap& operator=(const HotkeyTap&) = delete;

    // Starts the key source once: true when the tap runs (already or now), false when the
    // source could not listen (a later call tries again). Logs "tap started on thread %s".
    // Main thread; blocks until the source's thread reports.
    bool start();
    bool isRunning() const { return m_running.load(); }

    // The detector's lock and state; hold the lock for every access of `detector()`.
    std::mutex& lock() { return m_lock; }
    HoldDetector& detector() { return m_detector; }
    // Clears `popupOpen` under the lock: the shell calls this when the picker closes. Any thread.
    void popupClosed();

    // How many times the source was interrupted. Any thread.
    long disabledCount() const { return m_disabledCount.load(); }

    // KeyEventSink; tap thread.
    KeyVerdict handle(const KeyEvent& event) override;
    void sourceInterrupted(const std::string& reason) override;

    // Handling longer than this is logged ("tap handler slow seconds=%f").
    static constexpr double kSlowHandlerSeconds = 0.05;

private:
    enum class Action { none, startHold, shortPress, releasedAfterOpen };
    struct Decision {
        KeyVerdict verdict;
        Action action;
    };

    KeyVerdict decide(const KeyEvent& event);
    bool isExcluded() const;
    Decision decideLocked(const KeyEvent& event, bool repeatDown);
    void carryOut(Action action);
    void timerFired();
    void toMain(std::function<void()> work);

    const Settings& m_settings;
    KeyEventSource& m_source;
    MainQueue& m_mainQueue;
    std::function<void()> m_pasteAction;
    std::function<std::optional<std::string>()> m_frontBundleID;
    std::optional<std::string> m_ownBundleID;

    std::mutex m_lock;
    HoldDetector m_detector; // guarded by m_lock

    // Tap thread only.
    std::atomic<long> m_disabledCount { 0 };
    TaskHandle m_holdTimer;
    bool m_passingThrough = false;

    std::atomic<bool> m_running { false };
    // Work handed to the main thread or the timer checks this before touching the tap.
    std::shared_ptr<std::atomic<bool>> m_alive;
};

} // namespace wf
