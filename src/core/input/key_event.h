#pragma once

#include <cstdint>

namespace wf {

// One keyboard event as the key tap sees it, in the design's terms: virtual key codes of key
// positions (V is 9 wherever the layout puts its letter) and the event-flag bits below. The
// platform translates from its own key codes and modifier masks.
struct KeyEvent {
    enum class Type { keyDown, keyUp };

    Type type = Type::keyDown;
    std::uint32_t keyCode = 0;
    std::uint64_t flags = 0;
    // A key-down the keyboard repeats while the key stays down.
    bool autoRepeat = false;
    // An event this application posted itself (its paste); the tap lets it through untouched.
    bool synthetic = false;
};

// What the tap does with an event: hand it on to the application that would get it, or swallow it.
enum class KeyVerdict { pass, swallow };

namespace key_flag {
inline constexpr std::uint64_t alphaShift = 0x10000; // Caps Lock
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000; // Super on Linux
inline constexpr std::uint64_t option = 0x80000; // Alt on Linux
inline constexpr std::uint64_t command = 0x100000; // Ctrl on Linux
inline constexpr std::uint64_t numericPad = 0x200000; // Num Lock on Linux
// The modifiers that make a chord; lock states and the pad bit do not.
inline constexpr std::uint64_t modifierMask = shift | control | option | command;
} // namespace key_flag

// Virtual key code of the V key position.
inline constexpr std::uint32_t kKeyCodeV = 9;

} // namespace wf
