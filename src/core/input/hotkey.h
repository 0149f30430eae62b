#pragma once

#include "core/base/signal.h"
#include "core/config/settings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace wf {

// The hot-key modifier bits of `Hotkey::modifiers`. On Linux Command is Ctrl, Option is Alt and
// Control is Super.
namespace hotkey_modifier {
inline constexpr std::uint32_t command = 0x100;
inline constexpr std::uint32_t shift = 0x200;
inline constexpr std::uint32_t option = 0x800;
inline constexpr std::uint32_t control = 0x1000;
inline constexpr std::uint32_t all = command | shift | option | control;
} // namespace hotkey_modifier

// Names of the keys a hotkey may use, by virtual key code (68 keys: letters, digits,
// punctuation, Return, Tab, Space, Backspace, Esc, the arrows and F1-F12).
const std::map<std::uint32_t, std::string>& hotkeyKeyNames();

// The hotkey as Linux desktops spell it: the modifiers in Qt's portable order
// ("Ctrl+Alt+Shift+Super+"), then the key's name, or "#<code>" for a key outside the table.
// Examples: "Ctrl+Alt+Space", "Shift+Super+#105".
std::string displayString(const Hotkey& hotkey);

// Keys refused with Ctrl as the only modifier: A C V X Z Q W H M.
bool isReservedKey(std::uint32_t keyCode);

// What one key press means while a hotkey is being recorded.
struct HotkeyRecording {
    enum class Kind { cancel, clear, invalid, reserved, hotkey };
    Kind kind = Kind::invalid;
    Hotkey hotkey; // set for `hotkey`

    // Interprets a key-down: `flags` are event flags (key_flag::shift, control, option,
    // command; other bits are ignored).
    static HotkeyRecording interpret(std::uint32_t keyCode, std::uint64_t flags);
    friend bool operator==(const HotkeyRecording&, const HotkeyRecording&) = default;
};

// The system's global key registration (on X11 a key grab on the root window).
class HotkeyGrabbing {
public:
    virtual ~HotkeyGrabbing() = default;
    // Registers `hotkey` (replacing nothing: the caller releases first). False when the system
    // refused it (another program holds the combination) or failed.
    virtual bool grab(const Hotkey& hotkey) = 0;
    // Removes the registration, if any.
    virtual void release() = 0;
};

// The one global hotkey of the application: at most one registration at a time; each
// `registerHotkey` replaces the previous one. Main thread only.
class HotkeyCenter {
public:
    // Called on the main thread for every press.
    std::function<void()> onTrigger;

    explicit HotkeyCenter(HotkeyGrabbing& grabbing);
    ~HotkeyCenter();
    HotkeyCenter(const HotkeyCenter&) = delete;
    HotkeyCenter& operator=(const HotkeyCenter&) = delete;

    // Drops the current registration, then registers `hotkey`. True when it is registered now,
    // or when none was asked for; false when it was refused (no Ctrl, Alt or Super; Ctrl alone
    // with a reserved key; taken by another program), which leaves no hotkey at all.
    bool registerHotkey(std::optional<Hotkey> hotkey);
    // The registered hotkey, if any.
    const std::optional<Hotkey>& registered() const { return m_registered; }

    // The platform reports a press of the registered hotkey. Main thread.
    void pressed();

private:
    HotkeyGrabbing& m_grabbing;
    std::optional<Hotkey> m_registered;
};

// The state of the hotkey recorder control, without any view: the settings window binds a
// button to it and forwards key presses while `recording()`. Main thread only.
class HotkeyRecorder {
public:
    // `tryRegister` registers a candidate for a moment (a separate registration, released right
    // after) and says whether the system accepted it.
    HotkeyRecorder(Settings& settings, std::function<bool(const Hotkey&)> tryRegister);

    const std::optional<Hotkey>& hotkey() const { return m_hotkey; }
    bool recording() const { return m_recording; }
    // Localization key of the message under the control, if any.
    const std::optional<std::string>& messageKey() const { return m_messageKey; }
    // The button's title: "settings.hotkey.recording" while recording, else the hotkey's
    // display string or "settings.hotkey.none" (localized).
    std::string title() const;

    // The button: stops recording when recording, starts otherwise (clearing the message).
    void toggle();
    // A key-down while recording (swallowed by the control): cancel, clear, a message, or the
    // new hotkey stored in the settings. Ignored when not recording.
    void keyPressed(std::uint32_t keyCode, std::uint64_t flags);
    // Shows the stored hotkey again (after the setting changed by other means); nothing while
    // recording.
    void refresh();

    // Emitted after any of the properties above changed.
    Signal<> changed;

private:
    void stop();

    Settings& m_settings;
    std::function<bool(const Hotkey&)> m_tryRegister;
    std::optional<Hotkey> m_hotkey;
    bool m_recording = false;
    std::optional<std::string> m_messageKey;
};

} // namespace wf
