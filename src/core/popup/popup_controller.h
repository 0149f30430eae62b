#pragma once

#include "core/base/main_queue.h"
#include "core/base/uuid.h"
#include "core/config/settings.h" // PopupPosition
#include "core/history/clip_item.h"
#include "core/snippets/snippet.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wf {

class ClipboardStore;
class Pasteboard;
class PopupModel;
class SnippetStore;

// Key codes the picker reacts to: the design's virtual key codes (the platform translates its own
// keys into these before they reach core).
namespace popup_key {
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t keypadEnter = 76;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t backspace = 51; // backward delete
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t down = 125;
inline constexpr std::uint16_t up = 126;
} // namespace popup_key

// Modifier flags of a key press, by the design's names. On the Linux desktop Ctrl plays Command's
// part and Alt plays Option's; `control` is the remaining modifier (Super/Meta).
enum KeyFlag : unsigned {
    keyShift = 1U << 0,
    keyControl = 1U << 1,
    keyOption = 1U << 2,
    keyCommand = 1U << 3,
};
using KeyFlags = unsigned;

// Screen geometry in the desktop's coordinates: origin at the top left, y downward, in logical
// pixels.
struct PopupPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const PopupPoint&, const PopupPoint&) = default;
};
struct PopupRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool contains(PopupPoint p) const
    {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    friend bool operator==(const PopupRect&, const PopupRect&) = default;
};

// The picker's window as the controller drives it. One system implementation (a Qt Quick window
// that behaves as an X11 popup) and a fake in tests. Main thread only.
class PopupPanel {
public:
    struct Screen {
        PopupRect frame; // the whole screen
        PopupRect available; // without panels and docks (the work area)
        friend bool operator==(const Screen&, const Screen&) = default;
    };
    // Called with (key code, flags, characters ignoring modifiers); returns true when it consumed
    // the key, otherwise the key goes on to the search field.
    using KeyHandler = std::function<bool(std::uint16_t, KeyFlags, std::string_view)>;

    virtual ~PopupPanel() = default;

    // The window's size (580 × 380).
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual bool isVisible() const = 0;
    // Where the pointer is now.
    virtual PopupPoint pointer() const = 0;
    // Every screen in the system's order, and the main (primary) one.
    virtual std::vector<Screen> screens() const = 0;
    virtual Screen mainScreen() const = 0;
    // Moves the window to `origin` (its top-left corner), shows it at full transparency above
    // every other window with the keyboard, and fades it in over `fadeIn`.
    virtual void present(PopupPoint origin, Duration fadeIn) = 0;
    // Hides the window at once.
    virtual void orderOut() = 0;
    // Installs (or, with an empty handler, removes) the handler that sees every key press before
    // the window's own items do.
    virtual void setKeyHandler(KeyHandler handler) = 0;

    // Set by the controller: the window lost the keyboard to another window or was clicked
    // outside of. Called by the implementation.
    std::function<void()> onResignKey;
};

// Owns the picker's window: places and shows it, turns key presses into model commands and
// carries out the final choice: writes the chosen entry or text to the clipboard and, when
// "autoPaste" is on, has the paste posted after a short delay.
//
// Every confirm path hides the window before it writes the clipboard and before the paste is
// posted, so the window the user worked in has the keyboard again when the paste arrives. One
// paste is scheduled per confirmation and is not cancelled by a later opening.
//
// Main thread only; every collaborator must outlive the controller.
class PopupController {
public:
    struct Dependencies {
        PopupModel& model;
        ClipboardStore& store;
        SnippetStore& snippets;
        Pasteboard& pasteboard; // the one the store writes; read for "{{clipboard}}"
        const Settings& settings; // read at the moment of use
        const Clock& clock;
        MainQueue& mainQueue;
        PopupPanel& panel;
        // Posts the synthetic paste to the window in front.
        std::function<void()> pasteAction;
        // The IANA time zone for date placeholders; read at each snippet paste.
        std::function<std::string()> timeZone;
    };

    // Wait between the clipboard write and the paste: after a choice in the picker, and after a
    // choice in the tray menu (which must close first).
    static constexpr Duration pasteDelay { 60 };
    static constexpr Duration menuPasteDelay { 150 };
    static constexpr Duration fadeIn { 120 };
    // The pointer lies this far right of and below the window's top-left corner ("cursor").
    static constexpr double cursorOffset = 20;
    // Smallest distance between the window and the edges of the work area.
    static constexpr double screenMargin = 8;

    explicit PopupController(Dependencies dependencies);
    ~PopupController();
    PopupController(const PopupController&) = delete;
    PopupController& operator=(const PopupController&) = delete;

    // Called after the window has been hidden (the shell tells the key tap the picker closed).
    std::function<void()> onClose;
    // Opens the help; when unset the picker offers no help.
    std::function<void()> onHelp;

    // Opens the picker: resets the model, places the window by "popupPosition" on the screen
    // under the pointer, fades it in and starts taking keys. Showing it while shown places it
    // again from a reset model.
    void show();
    // Hides the window if it is shown, stops taking keys and calls `onClose`; nothing (and no
    // `onClose`) when it is hidden.
    void hide();
    // The global hotkey: `hide` when shown, else `show`.
    void toggle();
    bool isVisible() const;

    // The paste chord was released while the picker is open (hold to open): with
    // "releaseToPaste" on and the selection moved since the opening, pastes the selected entry
    // (or hides when there is none); otherwise nothing happens.
    void releaseWhilePopup();

    // The help button: hides, then `onHelp`.
    void help();

    // Tray menu choices: paste the history entry / the snippet's expansion with this id after
    // `delay` (default 0.15 s). Unknown ids do nothing.
    void pick(const Uuid& id, std::optional<Duration> delay = std::nullopt);
    void pickSnippet(const Uuid& id, std::optional<Duration> delay = std::nullopt);

    // One key press while the picker is shown, by the tables of the three modes. Returns true
    // when the key was consumed (it must not reach the search field).
    bool handleKey(std::uint16_t keyCode, KeyFlags flags, std::string_view characters);

    // Hides, writes `item` (its plain text only with `plain`) as a use of the entry and pastes
    // after `delay` (default 0.06 s) when "autoPaste" is on.
    void confirm(const ClipItem& item, bool plain, std::optional<Duration> delay = std::nullopt);
    // Joins the marked entries' texts with the "multiPasteSeparator" text, records the result as
    // a new entry, clears the marks, hides and pastes. Does nothing (marks stay) when no marked
    // entry has text. True when something was pasted.
    bool confirmMarked();
    // Records `text` (default: the selected transform result) as a new entry, hides and pastes.
    // Nothing without a text.
    void confirmTransform(std::optional<std::string> text = std::nullopt);
    // Expands the snippet (the clipboard's text for "{{clipboard}}"), hides, writes the expansion
    // without recording it and pastes after `delay` (default 0.06 s).
    void confirmSnippet(const Snippet& snippet, std::optional<Duration> delay = std::nullopt);

    // Top-left corner of a `width` × `height` window for `position`: centred in the work area of
    // the first screen whose frame holds `pointer` (else `main`), or with the pointer
    // `cursorOffset` right of and below the corner; then kept `screenMargin` inside that work
    // area (the top and left edges win when it is too small). Pure.
    static PopupPoint placement(PopupPosition position, PopupPoint pointer,
        const std::vector<PopupPanel::Screen>& screens, const PopupPanel::Screen& main,
        double width, double height);

private:
    bool handleHistoryKey(std::uint16_t keyCode, KeyFlags flags, std::string_view characters);
    bool handleTransformKey(std::uint16_t keyCode, KeyFlags flags, std::string_view characters);
    bool handleSnippetKey(std::uint16_t keyCode, KeyFlags flags, std::string_view characters);
    void schedulePaste(Duration delay);

    PopupModel& m_model;
    ClipboardStore& m_store;
    SnippetStore& m_snippets;
    Pasteboard& m_pasteboard;
    const Settings& m_settings;
    const Clock& m_clock;
    MainQueue& m_mainQueue;
    PopupPanel& m_panel;
    std::function<void()> m_pasteAction;
    std::function<std::string()> m_timeZone;
    bool m_keyHandlerInstalled = false;
    // Scheduled pastes check this, so none runs once the controller is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The digit 1…9 that `characters` reads as, or nullopt.
std::optional<int> popupDigit(std::string_view characters);

} // namespace wf
