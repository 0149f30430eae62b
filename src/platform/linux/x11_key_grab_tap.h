#pragma once

#include "core/input/key_event_source.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace wf {

// The presses of V this application posts itself. Its pastes announce them here before posting;
// the key grab, which catches them like the user's, takes them back and lets them through. An
// announcement is kept for one second at most, so a paste the grab never saw (the server
// dropped it) cannot make a later press of the user's pass as ours. Any thread.
class X11OwnKeyPresses {
public:
    static constexpr std::chrono::milliseconds kLifetime { 1000 };

    // The grab listens for `keycode` now (0: it does not listen; announcements are dropped).
    void listen(std::uint8_t keycode);
    // A press of `keycode` is about to be posted; counted only when the grab listens for it.
    void expect(std::uint8_t keycode);
    // Whether a grabbed press of `keycode` is one announced before (each is taken once).
    bool take(std::uint8_t keycode);

private:
    std::mutex m_mutex;
    std::uint8_t m_keycode = 0;
    std::deque<std::chrono::steady_clock::time_point> m_expected;
};

// The key tap's event source on X11: a passive grab of Ctrl+V (with the Caps Lock, Num Lock and
// both-locks variants) on the root window, on an X connection and thread of its own
// ("Wrenfold.HotkeyTap"). Ctrl+Shift+V, Ctrl+Alt+V and V without Ctrl are never grabbed.
//
// The grab freezes the keyboard at the press that activates it until the sink has decided: a
// swallowed press keeps the grab (its repeats and its key-up come here), a passed press is
// replayed to the application that would have had it, untouched (XAllowEvents ReplayKeyboard).
// While a swallowed press is held, other keys come here too and go nowhere, as under any grab.
// Auto-repeat is detectable (XKB per-client flag), so a held V gives repeats without releases.
//
// When the X connection is lost the source tells the sink, connects again and grabs again
// (retrying every few seconds while that fails). Idle, the thread sleeps in poll(2): no timer
// runs unless a hold timer is due.
class X11KeyGrabTap final : public KeyEventSource {
public:
    // `own` must outlive the tap. `display` empty: $DISPLAY.
    explicit X11KeyGrabTap(X11OwnKeyPresses& own, std::string display = {});
    ~X11KeyGrabTap() override;
    X11KeyGrabTap(const X11KeyGrabTap&) = delete;
    X11KeyGrabTap& operator=(const X11KeyGrabTap&) = delete;

    bool start(KeyEventSink& sink) override;
    std::string threadName() const override { return "Wrenfold.HotkeyTap"; }
    TaskHandle after(Duration delay, std::function<void()> work) override;

    // Whether the grab is in place now. Any thread.
    bool isListening() const { return m_listening.load(); }
    // How often the grab was set up again after a lost connection. Any thread.
    int reconnections() const { return m_reconnections.load(); }
    // The X window id of an unmapped window on the tap's connection, named after the thread, so
    // the connection can be told apart (0 while not connected). Any thread.
    std::uint32_t markerWindow() const { return m_markerWindow.load(); }

private:
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::function<void()> work;
    };

    bool connectAndGrab();
    void disconnect();
    void run();
    // `event` is an xcb_generic_event_t (a typedef that cannot be declared here).
    void dispatch(void* event);
    int runDueTimers();
    void wake();

    X11OwnKeyPresses& m_own;
    std::string m_display;
    KeyEventSink* m_sink = nullptr;
    std::thread m_thread;
    int m_wakeFd = -1;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_listening { false };
    std::atomic<int> m_reconnections { 0 };
    std::atomic<std::uint32_t> m_markerWindow { 0 };

    // Tap thread only.
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_vKeycode = 0;
    std::uint16_t m_numLock = 0;
    bool m_grabActive = false; // a swallowed press holds the grab until V is released
    bool m_vDown = false;
    std::mutex m_timerMutex;
    std::vector<Timer> m_timers; // guarded by m_timerMutex
};

} // namespace wf
