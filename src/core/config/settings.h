#pragma once

#include "core/config/defaults_store.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace wf {

class NotificationCenter;

// Kinds of history content, in declaration order (the order the settings window offers them).
enum class ClipKind { text, rich, pdf, files, url, image };
// What goes between several marked entries pasted together.
enum class PasteSeparator { newline, space, comma, none };
// History order: by last use or by first capture.
enum class SortOrder { lastUsed, created };
// Where the picker opens.
enum class PopupPosition { cursor, center };

// Raw strings of the enumerations, as stored; and decoding (unknown text gives nullopt).
std::string_view rawValue(ClipKind);
std::string_view rawValue(PasteSeparator);
std::string_view rawValue(SortOrder);
std::string_view rawValue(PopupPosition);
std::optional<ClipKind> clipKindFromRaw(std::string_view);
// The text a separator puts between joined entries ("\n", " ", ", " or "").
std::string_view separatorText(PasteSeparator);

// The global hotkey: a virtual key code and a hot-key modifier mask (Command 0x100, Shift 0x200,
// Option 0x800, Control 0x1000).
struct Hotkey {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

// The user-defaults keys of every preference. Keys without a typed accessor below ("previewChars",
// "appLanguage", "guideShown", "onboardingPending", "moveToApplications.suppressed", the
// enabled-kinds and identifier lists) are read and written directly through the store.
namespace settings_key {
inline constexpr const char* maxItems = "maxItems";
inline constexpr const char* sortOrder = "sortOrder";
inline constexpr const char* persistHistory = "persistHistory";
inline constexpr const char* autoDeleteSensitive = "autoDeleteSensitive";
inline constexpr const char* ocrEnabled = "ocrEnabled";
inline constexpr const char* enabledKinds = "enabledKinds"; // absent: every kind is recorded
inline constexpr const char* extraIgnoredApps = "extraIgnoredApps"; // default ""
inline constexpr const char* holdDisabledApps = "holdDisabledApps"; // default ""
// Window classes that get the terminal paste chord (Ctrl+Shift+V) besides the built-in ones.
inline constexpr const char* terminalApps = "terminalApps"; // default ""
inline constexpr const char* holdThresholdMs = "holdThresholdMs";
inline constexpr const char* holdRing = "holdRing";
inline constexpr const char* holdHaptics = "holdHaptics";
inline constexpr const char* releaseToPaste = "releaseToPaste";
inline constexpr const char* autoPaste = "autoPaste";
inline constexpr const char* multiPasteSeparator = "multiPasteSeparator";
inline constexpr const char* popupPosition = "popupPosition";
inline constexpr const char* previewChars = "previewChars"; // integer, default 50
inline constexpr const char* colorPreview = "colorPreview";
inline constexpr const char* confirmClear = "confirmClear";
inline constexpr const char* menuHistoryCount = "menuHistoryCount";
inline constexpr const char* menuGroupSize = "menuGroupSize";
inline constexpr const char* menuTitleChars = "menuTitleChars";
inline constexpr const char* appLanguage = "appLanguage"; // default "": the system language
inline constexpr const char* openHotkey = "openHotkey";
inline constexpr const char* guideShown = "guideShown"; // Boolean, default false
inline constexpr const char* onboardingPending = "onboardingPending"; // Boolean, default false
inline constexpr const char* moveToApplicationsSuppressed
    = "moveToApplications.suppressed"; // Boolean, default false
// Largest copy recorded, in MiB (integer, 1…512, default 64); larger ones are not recorded.
inline constexpr const char* maxEntrySizeMiB = "maxEntrySizeMiB";
// Boolean, default true: act as the session's clipboard manager, so that the clipboard keeps the
// last recorded copy when the program that made it quits.
inline constexpr const char* keepClipboard = "keepClipboard";
} // namespace settings_key

// Name of the notification posted after every write of `Settings::hotkey`.
inline constexpr const char* kHotkeyDidChange = "wrenfold.hotkeyDidChange";

// Typed, stateless facade over the defaults store: every accessor reads the store at the moment
// it is called and falls back to the key's default (and clamp) when the stored value is absent
// or of the wrong type. Reads are safe on any thread; `setHotkey` runs on the main thread.
class Settings {
public:
    Settings(DefaultsStore& defaults, NotificationCenter& notifications);

    DefaultsStore& defaults() const { return m_defaults; }

    std::int64_t maxItems() const; // >= 10, default 50
    // True when "maxItems" holds something that is not a whole number (a hand edit such as
    // "200" in quotes). Trimming must not read that as the default: it would delete entries the
    // user meant to keep.
    bool maxItemsUnreadable() const;
    SortOrder sortOrder() const;
    bool persistHistory() const; // default false
    // The Boolean stored under "persistHistory"; nullopt when absent or of another type (a bad
    // hand edit), which must not count as the user turning persistence off.
    std::optional<bool> persistHistoryStored() const;
    // Largest copy recorded, in bytes: "maxEntrySizeMiB" (1…512, default 64) MiB.
    std::int64_t maxEntryBytes() const;
    bool autoDeleteSensitive() const; // default false
    bool ocrEnabled() const;
    bool keepClipboard() const; // default true
    double holdThreshold() const; // seconds, 0.3…1.5, default 0.45
    bool holdRing() const;
    bool holdHaptics() const;
    bool releaseToPaste() const;
    bool autoPaste() const;
    PasteSeparator multiSeparator() const;
    PopupPosition popupPosition() const;
    bool colorPreview() const;
    bool confirmClear() const;
    std::int64_t menuHistoryCount() const; // 5…50, default 20
    std::int64_t menuGroupSize() const; // 5…30, default 10
    std::int64_t menuTitleChars() const; // 10…50, default 20

    // The stored global hotkey; nullopt when absent or not decodable (the stored value is kept).
    std::optional<Hotkey> hotkey() const;
    // Stores (or, with nullopt, removes) the hotkey, then posts kHotkeyDidChange. Main thread.
    void setHotkey(std::optional<Hotkey> hotkey);

    // Password managers whose copies are never recorded.
    static const std::set<std::string>& builtInIgnoredBundleIDs();
    // Identifier list text → set (split at whitespace, line breaks, "," and ";"; empties dropped).
    static std::set<std::string> parseBundleIDs(std::string_view text);
    // Adds the trimmed identifier and returns the normalised list (sorted, one per line).
    static std::string adding(std::string_view bundleID, std::string_view listText);
    // Removes the identifier exactly as given and returns the normalised list.
    static std::string removing(std::string_view bundleID, std::string_view listText);
    // Enabled-kinds text → set (split at ","; unknown pieces skipped).
    static std::set<ClipKind> kinds(std::string_view text);
    // Set → enabled-kinds text in ClipKind order, joined by ",".
    static std::string raw(const std::set<ClipKind>& kinds);

private:
    DefaultsStore& m_defaults;
    NotificationCenter& m_notifications;
};

} // namespace wf
