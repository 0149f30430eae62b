#pragma once

#include <array>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace wf {

// Key positions between the design's virtual key codes (V is 9 …) and the X server's key codes.
// Positions are found through the XKB key names of the keyboard map ("AB04" is the V position,
// whatever letter the layout puts there); a server without XKB names is taken to use the evdev
// key codes that every current X server uses.
class X11KeyPositions {
public:
    // Reads the key names of the core keyboard (one request). Enables XKB on `connection`.
    static X11KeyPositions read(xcb_connection_t* connection);
    // The evdev layout without asking a server.
    static X11KeyPositions evdev();

    // The X key code at the position of `virtualKeyCode`, if the keyboard has that key.
    std::optional<std::uint8_t> keycode(std::uint32_t virtualKeyCode) const;
    // The virtual key code of the key at X key code `keycode`, if it is one the design names.
    std::optional<std::uint32_t> virtualKeyCode(std::uint8_t keycode) const;

private:
    // X key code per virtual key code (0: none), for the codes up to 127.
    std::array<std::uint8_t, 128> m_keycodes {};
};

// The X modifier masks behind the design's flags on this server.
struct X11Modifiers {
    std::uint16_t numLock = 0x10; // Mod2 unless the modifier map says otherwise

    // Reads which modifier Num Lock is on (one request).
    static X11Modifiers read(xcb_connection_t* connection);
    // X event state → event flags (Ctrl → Command, Alt → Option, Super → Control, Shift, Caps
    // Lock → alpha shift, Num Lock → numeric pad).
    std::uint64_t flags(std::uint16_t state) const;
    // Hot-key modifier bits → X modifier mask (Mod4 for Super, Mod1 for Alt).
    static std::uint16_t mask(std::uint32_t hotkeyModifiers);
    // The lock combinations a grab must cover so Caps Lock and Num Lock do not matter.
    std::array<std::uint16_t, 4> lockVariants() const;
};

} // namespace wf
