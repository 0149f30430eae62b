#pragma once

// What the settings window shows and what its controls do, without any view: every control reads
// the defaults store at the moment it is drawn and writes it at once, so the running application
// sees a change at its next read, and an edit of the settings file made while the window is open
// shows up in it.

#include "core/base/signal.h"
#include "core/config/settings.h"
#include "core/input/hotkey.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wf {

class LoginItemService;
class UpdateChecking;

// A numeric control: a slider or a stepper over one key.
struct NumberControl {
    const char* key;
    std::int64_t defaultValue;
    std::int64_t min;
    std::int64_t max;
    std::int64_t step;
};

// One entry of a picker: the stored value and the text shown for it.
struct ChoiceOption {
    std::string value;
    std::string label;
};

class SettingsWindowModel {
public:
    struct Dependencies {
        DefaultsStore& defaults;
        Settings& settings;
        // The login-item service behind "launch at login"; null leaves the row out.
        LoginItemService* loginItem = nullptr;
        // The updater behind the update rows; null leaves them out.
        UpdateChecking* updates = nullptr;
        // Registers a hotkey candidate for a moment (released right after) and says whether the
        // system accepted it; the recorder stores only accepted combinations.
        std::function<bool(const Hotkey&)> tryRegisterHotkey;
    };

    // Every collaborator must outlive the model. Main thread.
    explicit SettingsWindowModel(Dependencies dependencies);
    ~SettingsWindowModel();
    SettingsWindowModel(const SettingsWindowModel&) = delete;
    SettingsWindowModel& operator=(const SettingsWindowModel&) = delete;

    // --- Switches ("holdHaptics", "holdRing", "autoPaste", "releaseToPaste", "persistHistory",
    // "confirmClear", "autoDeleteSensitive", "colorPreview", "ocrEnabled").
    // The state the application acts on: the stored Boolean, else the key's default.
    bool toggle(std::string_view key) const;
    void setToggle(std::string_view key, bool on);

    // --- Numbers ("holdThresholdMs", "maxItems", "previewChars", "menuHistoryCount",
    // "menuGroupSize", "menuTitleChars").
    // The control of a key; nullptr for a key that has none.
    static const NumberControl* numberControl(std::string_view key);
    // The value the application uses now (the hold threshold in whole milliseconds). A hand edit
    // beyond the control's range shows as the application reads it (maxItems has no upper bound).
    std::int64_t number(std::string_view key) const;
    // Writes `value` clamped to the control's range; nothing when that is the value in use.
    void setNumber(std::string_view key, std::int64_t value);
    // The value one step up (+1) or down (-1) from the current one, inside the range.
    std::int64_t stepped(std::string_view key, int direction) const;

    // --- Pickers ("popupPosition", "multiPasteSeparator", "sortOrder", "appLanguage").
    // The entries in the order offered, labels localized now; the language picker offers the
    // system language ("") first, then each interface language by its own name.
    static std::vector<ChoiceOption> choices(std::string_view key);
    // The raw value in effect (an unknown stored text reads as the first entry).
    std::string choice(std::string_view key) const;
    // Writes `value` when it is one of the entries; anything else changes nothing.
    void setChoice(std::string_view key, std::string_view value);

    // --- Formats ("enabledKinds"; absent: every kind).
    bool kindEnabled(ClipKind kind) const;
    // Writes the kinds in case order, comma-separated; all off stores "".
    void setKindEnabled(ClipKind kind, bool on);

    // --- Application lists ("extraIgnoredApps", "holdDisabledApps").
    // The identifiers of the list, sorted, each once.
    std::vector<std::string> apps(std::string_view key) const;
    // Adds the trimmed identifier (a blank one adds nothing) and writes the list sorted, one per
    // line.
    void addApp(std::string_view key, std::string_view identifier);
    void removeApp(std::string_view key, std::string_view identifier);

    // --- Launch at login and updates (rows shown only when their service exists).
    bool hasLaunchAtLogin() const { return m_loginItem != nullptr; }
    bool launchAtLogin() const;
    // Asks the service for the change and gives the state it reports afterwards (a failed change
    // gives the old state, so the switch flips back).
    bool setLaunchAtLogin(bool on);
    bool hasUpdates() const { return m_updates != nullptr; }
    bool automaticUpdateChecks() const;
    void setAutomaticUpdateChecks(bool on);
    void checkForUpdates();

    // --- The global hotkey's recorder (Shortcut tab).
    HotkeyRecorder& recorder() { return *m_recorder; }

    // Emitted after any stored setting changed (this window's writes and everyone else's), after
    // a launch-at-login change, and when the recorder's state changed.
    Signal<> changed;
    // Emitted (after `changed`) when the interface language in effect changed.
    Signal<> languageChanged;

private:
    void storeChanged();

    DefaultsStore& m_defaults;
    Settings& m_settings;
    LoginItemService* m_loginItem;
    UpdateChecking* m_updates;
    std::unique_ptr<HotkeyRecorder> m_recorder;
    std::string m_language;
    std::size_t m_storeConnection = 0;
    std::size_t m_recorderConnection = 0;
};

} // namespace wf
