/*
 * Turns key presses, menu picks and the release of the hotkey's modifiers into changes of the
 * picker's model, clipboard writes and pastes. Showing the panel resets the model and installs a
 * key handler, and handleKey then sends each key to transform, snippet or history handling
 * according to the model's state. The confirming paths settle their text or entry first, then hide
 * the panel, write to the clipboard and, with auto paste on, queue the paste action on the main
 * queue. A shared flag, cleared on destruction, stops a late key or queued paste from reaching a
 * dead controller.
 */
#include "core/popup/popup_controller.h"

#include "core/history/clipboard_store.h"
#include "core/history/pasteboard.h"
#include "core/popup/popup_model.h"
#include "core/snippets/snippet_expander.h"
#include "core/snippets/snippet_store.h"

#include <algorithm>

namespace wf {

namespace {

bool isReturn(std::uint16_t keyCode)
{
    return keyCode == popup_key::returnKey || keyCode == popup_key::keypadEnter;
}

bool has(KeyFlags flags, KeyFlag flag)
{
    return (flags & flag) != 0;
}

} // namespace

// Exactly one byte from '1' to '9' counts, so "0", an empty string and "12" give nullopt. The
// result is 1-based: "3" gives 3, and callers subtract 1 to reach index 2.
std::optional<int> popupDigit(std::string_view characters)
{
    if (characters.size() != 1 || characters[0] < '1' || characters[0] > '9')
        return std::nullopt;
    return characters[0] - '0';
}

// An empty `timeZone` is replaced by a lookup of the current zone. The function is kept rather
// than its result, so the zone is asked for anew at each snippet expansion.
PopupController::PopupController(Dependencies d)
    : m_model(d.model)
    , m_store(d.store)
    , m_snippets(d.snippets)
    , m_pasteboard(d.pasteboard)
    , m_settings(d.settings)
    , m_clock(d.clock)
    , m_mainQueue(d.mainQueue)
    , m_panel(d.panel)
    , m_pasteAction(std::move(d.pasteAction))
    , m_timeZone(
          d.timeZone ? std::move(d.timeZone) : [] { return SnippetExpander::currentTimeZone(); })
{
    // Another window took the keyboard, or the user clicked outside: closed, nothing pasted.
    m_panel.onResignKey = [this] { hide(); };
}

// The panel's callbacks capture `this`, so they are taken off here. A queued paste cannot be
// withdrawn; it finds the flag false, or its weak pointer expired, and does nothing.
PopupController::~PopupController()
{
    *m_alive = false;
    m_panel.onResignKey = nullptr;
    if (m_keyHandlerInstalled)
        m_panel.setKeyHandler({});
}

// The screen is chosen by its full frame, but the panel is kept inside that screen's available
// area; a pointer on no screen falls back to the main one. Centred, a 400 wide panel in an area
// from 0 to 1000 starts at 500 - 200 = 300. In an area only 300 wide the upper bound is negative,
// so the left margin wins and the panel runs over the right edge.
PopupPoint PopupController::placement(PopupPosition position, PopupPoint pointer,
    const std::vector<PopupPanel::Screen>& screens, const PopupPanel::Screen& main, double width,
    double height)
{
    PopupRect area = main.available;
    for (const auto& screen : screens) {
        if (screen.frame.contains(pointer)) {
            area = screen.available;
            break;
        }
    }
    PopupPoint origin;
    if (position == PopupPosition::center) {
        origin = { area.x + area.width / 2 - width / 2, area.y + area.height / 2 - height / 2 };
    } else {
        origin = { pointer.x - cursorOffset, pointer.y - cursorOffset };
    }
    // The lower bound is applied last, so that on a screen too small the top-left edges win.
    origin.x = std::max(
        area.x + screenMargin, std::min(origin.x, area.x + area.width - width - screenMargin));
    origin.y = std::max(
        area.y + screenMargin, std::min(origin.y, area.y + area.height - height - screenMargin));
    return origin;
}

// Calling this while the panel is already up resets and places it again but keeps the installed
// key handler.
void PopupController::show()
{
    m_model.reset();
    const PopupPoint origin = placement(m_settings.popupPosition(), m_panel.pointer(),
        m_panel.screens(), m_panel.mainScreen(), m_panel.width(), m_panel.height());
    m_panel.present(origin, fadeIn);
    m_model.increaseFocusTick();
    if (!m_keyHandlerInstalled) {
        m_keyHandlerInstalled = true;
        std::weak_ptr<bool> alive = m_alive;
        m_panel.setKeyHandler(
            [this, alive](std::uint16_t keyCode, KeyFlags flags, std::string_view characters) {
                const auto living = alive.lock();
                return living && *living && handleKey(keyCode, flags, characters);
            });
    }
}

// Does nothing when the panel is not visible, so the confirming paths may call it freely, even for
// a menu pick with the panel closed, without another `onClose`.
void PopupController::hide()
{
    if (!m_panel.isVisible())
        return;
    if (m_keyHandlerInstalled) {
        m_keyHandlerInstalled = false;
        m_panel.setKeyHandler({});
    }
    m_panel.orderOut();
    if (onClose)
        onClose();
}

void PopupController::toggle()
{
    if (m_panel.isVisible())
        hide();
    else
        show();
}

bool PopupController::isVisible() const
{
    return m_panel.isVisible();
}

// Until the user has navigated, a release leaves the panel open. After that it confirms the
// selection, or just closes when nothing is selected.
void PopupController::releaseWhilePopup()
{
    if (!m_panel.isVisible() || !m_settings.releaseToPaste() || !m_model.navigated())
        return;
    if (auto item = m_model.selectedItem())
        confirm(*item, false);
    else
        hide();
}

void PopupController::help()
{
    hide();
    if (onHelp)
        onHelp();
}

// Searches only the model's visible items; an id that is not among them is ignored. Without a
// delay of its own the pick uses `menuPasteDelay`, not the `pasteDelay` of key presses.
void PopupController::pick(const Uuid& id, std::optional<Duration> delay)
{
    const auto& items = m_model.visibleItems();
    const auto found = std::find_if(
        items.begin(), items.end(), [&](const ClipItem& item) { return item.id == id; });
    if (found == items.end())
        return;
    // A copy: the write reorders the list the iterator points into.
    const ClipItem item = *found;
    confirm(item, false, delay.value_or(menuPasteDelay));
}

void PopupController::pickSnippet(const Uuid& id, std::optional<Duration> delay)
{
    const auto& list = m_snippets.snippets();
    const auto found = std::find_if(
        list.begin(), list.end(), [&](const Snippet& snippet) { return snippet.id == id; });
    if (found == list.end())
        return;
    const Snippet snippet = *found;
    confirmSnippet(snippet, delay.value_or(menuPasteDelay));
}

// True means the key was consumed. Transform mode is tested first, so it takes the keys even when
// the query still starts with a slash.
bool PopupController::handleKey(std::uint16_t keyCode, KeyFlags flags, std::string_view characters)
{
    if (m_model.transformSource())
        return handleTransformKey(keyCode, flags, characters);
    if (m_model.query().starts_with('/'))
        return handleSnippetKey(keyCode, flags, characters);
    return handleHistoryKey(keyCode, flags, characters);
}

bool PopupController::handleHistoryKey(
    std::uint16_t keyCode, KeyFlags flags, std::string_view characters)
{
    if (keyCode == popup_key::up || keyCode == popup_key::down) {
        m_model.move(keyCode == popup_key::up ? -1 : +1);
        return true;
    }
    if (isReturn(keyCode)) {
        // The order matters: Alt+Return transforms even with marks.
        if (has(flags, keyOption)) {
            m_model.beginTransform();
        } else if (!m_model.markedItems().empty()) {
            // The result is ignored: if the marked entries give no text, the panel stays open, yet
            // Return is still consumed.
            confirmMarked();
        } else if (auto item = m_model.selectedItem()) {
            confirm(*item, has(flags, keyShift));
        } else {
            hide();
        }
        return true;
    }
    if (keyCode == popup_key::tab && !has(flags, keyCommand) && !has(flags, keyOption)
        && !has(flags, keyControl)) {
        m_model.toggleMark();
        return true;
    }
    if (keyCode == popup_key::escape) {
        // Marks of entries deleted meanwhile count as none: Escape then closes.
        if (!m_model.markedItems().empty())
            m_model.setMarkedIDs({});
        else
            hide();
        return true;
    }
    // From here on only Command combinations matter; everything else is handed back as ordinary
    // typing.
    if (!has(flags, keyCommand))
        return false;
    if (keyCode == popup_key::backspace) {
        m_model.deleteSelected();
        return true;
    }
    if (characters == "p") {
        m_model.togglePinOnSelected();
        return true;
    }
    // The digit counts rows of the filtered list. It is consumed even when there is no such row,
    // as with Command+7 on a list of five.
    if (const auto n = popupDigit(characters)) {
        // A copy: the confirmation reorders the list the pointer points into.
        if (const ClipItem* row = m_model.filteredItem(*n - 1)) {
            const ClipItem item = *row;
            confirm(item, false);
        }
        return true;
    }
    return false;
}

bool PopupController::handleTransformKey(
    std::uint16_t keyCode, KeyFlags flags, std::string_view characters)
{
    if (isReturn(keyCode)) {
        confirmTransform();
    } else if (keyCode == popup_key::escape) {
        // Escape only leaves transform mode; the panel stays open.
        m_model.setTransformSource(std::nullopt);
        m_model.setTransformSelected(0);
    } else if (keyCode == popup_key::down || keyCode == popup_key::up) {
        m_model.moveTransform(keyCode == popup_key::up ? -1 : +1);
    } else if (has(flags, keyCommand)) {
        const auto n = popupDigit(characters);
        const auto& options = m_model.transformOptions();
        if (n && static_cast<std::size_t>(*n) <= options.size())
            confirmTransform(options[static_cast<std::size_t>(*n - 1)].result);
    }
    // Every key: typing must not change the hidden search text.
    return true;
}

// Escape clears the query, which leads back to the history list instead of closing. Return is
// consumed even with no snippet selected.
bool PopupController::handleSnippetKey(
    std::uint16_t keyCode, KeyFlags flags, std::string_view characters)
{
    if (isReturn(keyCode)) {
        if (auto snippet = m_model.selectedSnippet())
            confirmSnippet(*snippet);
        return true;
    }
    if (keyCode == popup_key::escape) {
        m_model.setQuery({});
        m_model.setSelected(0);
        return true;
    }
    if (keyCode == popup_key::down || keyCode == popup_key::up) {
        m_model.move(keyCode == popup_key::up ? -1 : +1);
        return true;
    }
    if (!has(flags, keyCommand))
        return keyCode == popup_key::tab; // no marking in snippet mode
    if (const auto n = popupDigit(characters)) {
        const auto results = m_model.snippetResults();
        if (static_cast<std::size_t>(*n) <= results.size())
            confirmSnippet(results[static_cast<std::size_t>(*n - 1)]);
        return true;
    }
    // Swallowed without effect, so the history shortcuts for deleting and pinning do nothing here.
    return keyCode == popup_key::backspace || characters == "p";
}

// The paste is queued after the write, so it finds the chosen entry on the clipboard. With auto
// paste off, the entry is simply left there.
void PopupController::confirm(const ClipItem& item, bool plain, std::optional<Duration> delay)
{
    // The caller may hold a reference into the list that the write reorders.
    const ClipItem chosen = item;
    hide();
    m_store.writeToPasteboard(chosen, plain);
    if (m_settings.autoPaste())
        schedulePaste(delay.value_or(pasteDelay));
}

bool PopupController::confirmMarked()
{
    // Joined before the marks are cleared, since the text is built from them. On failure both
    // marks and panel stay as they were.
    const auto text = m_model.joinedMarkedText(separatorText(m_settings.multiSeparator()));
    if (!text)
        return false;
    m_model.setMarkedIDs({});
    hide();
    m_store.writeText(*text, true, std::nullopt);
    if (m_settings.autoPaste())
        schedulePaste(pasteDelay);
    return true;
}

// No text means the currently selected transform, as for Return; a digit key passes its own
// result. If neither gives text, the panel stays open.
void PopupController::confirmTransform(std::optional<std::string> text)
{
    if (!text)
        text = m_model.selectedTransformResult();
    if (!text)
        return;
    hide();
    m_store.writeText(*text, true, std::nullopt);
    if (m_settings.autoPaste())
        schedulePaste(pasteDelay);
}

void PopupController::confirmSnippet(const Snippet& snippet, std::optional<Duration> delay)
{
    // Read before the write below replaces it, because the expansion is given the clipboard's
    // present text.
    const auto clipboard = m_pasteboard.readString(PasteboardType::string);
    const std::string expansion
        = SnippetExpander::expand(snippet.text, m_clock.now(), clipboard, m_timeZone());
    hide();
    // Not recorded: a snippet is already kept in the snippet list.
    m_store.writeText(expansion, false, std::nullopt);
    if (m_settings.autoPaste())
        schedulePaste(delay.value_or(pasteDelay));
}

// Without a paste action nothing is queued, and the text just stays on the clipboard.
void PopupController::schedulePaste(Duration delay)
{
    if (!m_pasteAction)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_mainQueue.after(delay, [this, alive] {
        if (const auto living = alive.lock(); living && *living)
            m_pasteAction();
    });
}

} // namespace wf
