#pragma once

#include "core/base/main_queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace wf {

class X11OwnKeyPresses;

// Posts the paste chord (Ctrl+V, or Ctrl+Shift+V for a terminal) to the window in front, through
// the XTEST extension, as if the user had pressed it. The application's every "paste" goes through
// here: the picker, the tray menu and, later, the short press of the key tap.
//
// The window that receives the paste must be the one the user worked in before this program
// showed a window of its own. So a caller first records it (`rememberFrontWindow`, before any
// own window appears); `postPaste` then gives that window the focus again (a _NET_ACTIVE_WINDOW
// request to the window manager, as pagers and task bars do), waits until the window manager
// made it active, and only then posts the keys.
//
// Uses an X connection of its own (xcb, thread-safe), so nothing here disturbs Qt's connection
// and nothing waits on another program: every request goes to the X server only.
class X11PasteSynthesizer {
public:
    // How long `postPaste` waits for the remembered window to become active again before it
    // pastes anyway (the paste then goes to whichever window has the focus).
    static constexpr Duration kActivationTimeout { 500 };
    // Interval at which the active window is checked while waiting.
    static constexpr Duration kActivationPoll { 10 };

    // Connects to $DISPLAY (or `display`). Without an X server, or without XTEST, every paste
    // is skipped (logged once). `mainQueue` must outlive this object.
    explicit X11PasteSynthesizer(MainQueue& mainQueue, const char* display = nullptr);
    ~X11PasteSynthesizer();
    X11PasteSynthesizer(const X11PasteSynthesizer&) = delete;
    X11PasteSynthesizer& operator=(const X11PasteSynthesizer&) = delete;

    // Whether the X connection works and the server offers XTEST (the event-posting permission
    // of this system).
    bool isAvailable() const;

    // Records the window that is active now as the target of the next `postPaste`. Call before
    // showing a window of this program. A window of this program is never recorded: when one of
    // them is active, the earlier record stays. Main thread.
    void rememberFrontWindow();
    // The recorded window (X window id), if any.
    std::optional<std::uint32_t> rememberedWindow() const;

    // After `delay`, re-activates the recorded window (when there is one, it still exists and
    // another window is active), waits up to kActivationTimeout for it to become active, and
    // posts Ctrl+V. The record is used once. A later call replaces a paste not yet posted.
    // Main thread.
    void postPaste(Duration delay);

    // Posts the paste chord now, to whatever has the keyboard focus: Ctrl+Shift+V when the active
    // window is a terminal (`PasteTarget::isTerminal` of its class), else Ctrl+V. Modifiers the
    // user still holds that are not part of the chord (Alt, Super, Shift for Ctrl+V) are released
    // first; a held Control key is used as it is. Returns false when nothing could be posted (no
    // connection, no XTEST, no key for V). Any thread.
    bool postPasteNow();

    // The key grab of the hold gesture catches Ctrl+V presses; announcing ours there lets them
    // through. Call before the first paste; `own` must outlive this object.
    void setOwnKeyPresses(X11OwnKeyPresses* own) { m_own = own; }
    // Window classes that count as terminals besides the built-in ones (the "terminalApps"
    // setting), read at every paste. Any thread may call the function.
    void setExtraTerminalClasses(std::function<std::string()> extra)
    {
        m_extraTerminalClasses = std::move(extra);
    }
    // The class part of WM_CLASS of the active window (else of the focus window), if any.
    std::optional<std::string> targetClass() const;

    // The window the window manager reports as active (_NET_ACTIVE_WINDOW), if any. Any thread.
    std::optional<std::uint32_t> activeWindow() const;

private:
    struct Pending;
    bool windowExists(std::uint32_t window) const;
    bool isOwnWindow(std::uint32_t window) const;
    void requestActivation(std::uint32_t window) const;
    void waitForActivation(std::shared_ptr<Pending> pending);

    MainQueue& m_mainQueue;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_activeWindowAtom = 0;
    std::uint32_t m_pidAtom = 0;
    bool m_hasXTest = false;
    std::uint32_t m_classAtom = 0;
    X11OwnKeyPresses* m_own = nullptr;
    std::function<std::string()> m_extraTerminalClasses;
    std::optional<std::uint32_t> m_remembered;
    std::shared_ptr<Pending> m_pending;
    // Serialises the key events of concurrent pastes (the tap thread and the main thread).
    mutable std::mutex m_postMutex;
};

} // namespace wf
