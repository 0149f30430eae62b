#pragma once

#include "core/input/hotkey.h"

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
struct xcb_connection_t;

namespace wf {

// The global hotkey on X11: a key grab on the root window (with the Caps Lock, Num Lock and
// both-locks variants), on an X connection of its own that the Qt event loop watches. A grab
// that another program holds is refused by the server (BadAccess) and `grab` gives false.
// Main thread.
class XcbHotkeyGrab final : public HotkeyGrabbing {
public:
    // Called on the main thread once per press of the grabbed combination (repeats while it is
    // held do not count).
    std::function<void()> onPressed;

    explicit XcbHotkeyGrab(std::string display = {});
    ~XcbHotkeyGrab() override;
    XcbHotkeyGrab(const XcbHotkeyGrab&) = delete;
    XcbHotkeyGrab& operator=(const XcbHotkeyGrab&) = delete;

    bool grab(const Hotkey& hotkey) override;
    void release() override;

    // Whether `hotkey` can be registered now: tried on a grab of its own, released at once. A
    // combination another program holds is refused. What the hotkey recorder asks before it
    // stores a candidate.
    static bool canRegister(const Hotkey& hotkey);

private:
    void onReadable();

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::uint8_t m_keycode = 0;
    std::uint16_t m_modifiers = 0;
    bool m_down = false;
};

} // namespace wf
