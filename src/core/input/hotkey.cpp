/*
 * Names, checks, registers and records the application's global hotkey. HotkeyRecorder passes each
 * key press to HotkeyRecording::interpret, tries an acceptable combination through its callback
 * and stores it in the settings. HotkeyCenter separately holds the actual grab and forwards
 * presses to its trigger. The two do not call each other: the recorder only writes the setting,
 * and registerHotkey() has to be called for a new combination to take effect.
 */
#include "core/input/hotkey.h"

#include "core/config/l10n.h"
#include "core/input/key_event.h"

#include <array>

namespace wf {

const std::map<std::uint32_t, std::string>& hotkeyKeyNames()
{
    static const std::map<std::uint32_t, std::string> names {
        { 0, "A" },
        { 11, "B" },
        { 8, "C" },
        { 2, "D" },
        { 14, "E" },
        { 3, "F" },
        { 5, "G" },
        { 4, "H" },
        { 34, "I" },
        { 38, "J" },
        { 40, "K" },
        { 37, "L" },
        { 46, "M" },
        { 45, "N" },
        { 31, "O" },
        { 35, "P" },
        { 12, "Q" },
        { 15, "R" },
        { 1, "S" },
        { 17, "T" },
        { 32, "U" },
        { 9, "V" },
        { 13, "W" },
        { 7, "X" },
        { 16, "Y" },
        { 6, "Z" },
        { 29, "0" },
        { 18, "1" },
        { 19, "2" },
        { 20, "3" },
        { 21, "4" },
        { 23, "5" },
        { 22, "6" },
        { 26, "7" },
        { 28, "8" },
        { 25, "9" },
        { 24, "=" },
        { 27, "-" },
        { 30, "]" },
        { 33, "[" },
        { 39, "'" },
        { 41, ";" },
        { 42, "\\" },
        { 43, "," },
        { 44, "/" },
        { 47, "." },
        { 50, "`" },
        { 36, "Return" },
        { 48, "Tab" },
        { 49, "Space" },
        { 51, "Backspace" },
        { 53, "Esc" },
        { 123, "Left" },
        { 124, "Right" },
        { 125, "Down" },
        { 126, "Up" },
        { 122, "F1" },
        { 120, "F2" },
        { 99, "F3" },
        { 118, "F4" },
        { 96, "F5" },
        { 97, "F6" },
        { 98, "F7" },
        { 100, "F8" },
        { 101, "F9" },
        { 109, "F10" },
        { 103, "F11" },
        { 111, "F12" },
    };
    return names;
}

std::string displayString(const Hotkey& hotkey)
{
    std::string text;
    // The order of this table is the order of the text: modifiers 0x900 with key 49 match the
    // first two rows and give "Ctrl+Alt+Space".
    const std::array<std::pair<std::uint32_t, const char*>, 4> order { {
        { hotkey_modifier::command, "Ctrl+" },
        { hotkey_modifier::option, "Alt+" },
        { hotkey_modifier::shift, "Shift+" },
        { hotkey_modifier::control, "Super+" },
    } };
    for (const auto& [bit, name] : order) {
        if (hotkey.modifiers & bit)
            text += name;
    }
    const auto& names = hotkeyKeyNames();
    if (const auto it = names.find(hotkey.keyCode); it != names.end())
        text += it->second;
    else
        text += "#" + std::to_string(hotkey.keyCode);
    return text;
}

bool isReservedKey(std::uint32_t keyCode)
{
    switch (keyCode) {
    case 0: // A
    case 8: // C
    case 9: // V
    case 7: // X
    case 6: // Z
    case 12: // Q
    case 13: // W
    case 4: // H
    case 46: // M
        return true;
    default:
        return false;
    }
}

// Sorts a press by its modifiers first, then by its key. Escape and the delete keys have their
// special meaning only without modifiers, so Ctrl+Esc is recorded as an ordinary hotkey.
HotkeyRecording HotkeyRecording::interpret(std::uint32_t keyCode, std::uint64_t flags)
{
    constexpr std::uint32_t kEscape = 53, kDelete = 51, kForwardDelete = 117;
    const bool s = flags & key_flag::shift;
    const bool c = flags & key_flag::control;
    const bool o = flags & key_flag::option;
    const bool m = flags & key_flag::command;
    if (!s && !c && !o && !m) {
        if (keyCode == kEscape)
            return { Kind::cancel, {} };
        if (keyCode == kDelete || keyCode == kForwardDelete)
            return { Kind::clear, {} };
        return { Kind::invalid, {} };
    }
    // Reserved keys matter only when Ctrl stands alone: Ctrl+V is refused here, while Ctrl+Shift+V
    // falls through and is accepted.
    if (m && !s && !c && !o) {
        if (isReservedKey(keyCode))
            return { Kind::reserved, {} };
        return { Kind::hotkey, { keyCode, hotkey_modifier::command } };
    }
    // Shift alone is refused, in line with registerHotkey(), which wants at least one of Ctrl, Alt
    // and Super.
    if (s && !c && !o && !m)
        return { Kind::invalid, {} };
    // Event flags and hotkey modifiers are separate sets of bits, so each one is translated: Ctrl
    // with Alt becomes 0x100 | 0x800 = 0x900.
    std::uint32_t modifiers = 0;
    modifiers |= m ? hotkey_modifier::command : 0;
    modifiers |= s ? hotkey_modifier::shift : 0;
    modifiers |= o ? hotkey_modifier::option : 0;
    modifiers |= c ? hotkey_modifier::control : 0;
    return { Kind::hotkey, { keyCode, modifiers } };
}

HotkeyCenter::HotkeyCenter(HotkeyGrabbing& grabbing)
    : m_grabbing(grabbing)
{ }

HotkeyCenter::~HotkeyCenter()
{
    if (m_registered)
        m_grabbing.release();
}

bool HotkeyCenter::registerHotkey(std::optional<Hotkey> hotkey)
{
    // The old grab goes before the new one is checked, since grab() replaces nothing. A refusal
    // further down therefore leaves no hotkey registered, and the previous one is not restored.
    if (m_registered) {
        m_grabbing.release();
        m_registered.reset();
    }
    if (!hotkey)
        return true;
    // Shift is left out on purpose of the mask: Shift alone is 0x200, which shares no bit with
    // 0x1900 and is refused.
    constexpr std::uint32_t chordMask
        = hotkey_modifier::command | hotkey_modifier::option | hotkey_modifier::control;
    if ((hotkey->modifiers & chordMask) == 0)
        return false;
    // Compares the whole modifier value rather than testing a bit, so Ctrl+Shift (0x300) with a
    // reserved key passes.
    if (hotkey->modifiers == hotkey_modifier::command && isReservedKey(hotkey->keyCode))
        return false;
    if (!m_grabbing.grab(*hotkey))
        return false;
    // Set only after a successful grab, because the destructor and the next registration release
    // exactly when this holds a value.
    m_registered = hotkey;
    return true;
}

void HotkeyCenter::pressed()
{
    // A press reported after the registration was dropped is ignored, as is one without a handler.
    if (m_registered && onTrigger)
        onTrigger();
}

HotkeyRecorder::HotkeyRecorder(Settings& settings, std::function<bool(const Hotkey&)> tryRegister)
    : m_settings(settings)
    , m_tryRegister(std::move(tryRegister))
    , m_hotkey(settings.hotkey())
{ }

std::string HotkeyRecorder::title() const
{
    if (m_recording)
        return L10n::lookup("settings.hotkey.recording");
    if (m_hotkey)
        return displayString(*m_hotkey);
    return L10n::lookup("settings.hotkey.none");
}

void HotkeyRecorder::toggle()
{
    if (m_recording) {
        stop();
        return;
    }
    m_messageKey.reset();
    m_recording = true;
    changed.emit();
}

void HotkeyRecorder::stop()
{
    m_recording = false;
    changed.emit();
}

void HotkeyRecorder::refresh()
{
    // A change of the setting must not disturb a recording in progress. Otherwise `changed` is
    // emitted only when the stored value really differs.
    if (m_recording)
        return;
    auto stored = m_settings.hotkey();
    if (stored == m_hotkey)
        return;
    m_hotkey = std::move(stored);
    changed.emit();
}

void HotkeyRecorder::keyPressed(std::uint32_t keyCode, std::uint64_t flags)
{
    if (!m_recording)
        return;
    const HotkeyRecording outcome = HotkeyRecording::interpret(keyCode, flags);
    // Invalid and reserved presses leave the recording running with a message, so the user can try
    // again at once. The other outcomes end it through stop(), which also emits `changed`.
    switch (outcome.kind) {
    case HotkeyRecording::Kind::cancel:
        stop();
        return;
    case HotkeyRecording::Kind::clear:
        // Recording is still on while the setting is written, so a refresh() reached from inside
        // that call returns early, and stop() announces the final state once.
        m_settings.setHotkey(std::nullopt);
        m_hotkey.reset();
        stop();
        return;
    case HotkeyRecording::Kind::invalid:
        m_messageKey = "settings.hotkey.invalid";
        changed.emit();
        return;
    case HotkeyRecording::Kind::reserved:
        m_messageKey = "settings.hotkey.reserved";
        changed.emit();
        return;
    case HotkeyRecording::Kind::hotkey:
        // The application itself holds the current hotkey, so a second registration of the very
        // same combination would be refused as taken; recording it again changes nothing.
        if (outcome.hotkey == m_settings.hotkey()
            || (m_tryRegister && m_tryRegister(outcome.hotkey))) {
            m_settings.setHotkey(outcome.hotkey);
            m_hotkey = outcome.hotkey;
        } else {
            // A refused combination ends the recording and leaves the stored hotkey as it was.
            // Without a tryRegister callback, anything but the current hotkey ends up here.
            m_messageKey = "settings.hotkey.failed";
        }
        stop();
        return;
    }
}

} // namespace wf
