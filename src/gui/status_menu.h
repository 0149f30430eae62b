#pragma once

// The tray icon's menu: recent history in numbered groups, snippets by folder, pausing, clearing
// and quitting, with the shell's optional commands where they exist.

#include "core/base/main_queue.h" // Clock, Duration
#include "core/base/uuid.h"

#include <QMenu>
#include <functional>
#include <vector>

class QKeyEvent;

namespace wf {

class ClipboardStore;
class Settings;
class SnippetStore;

// A menu whose items' shortcuts work while it is open. Qt dispatches an action's shortcut only
// within a window the action belongs to, and a tray menu belongs to none, so the shown shortcut
// ("1" on a history row, Ctrl+Q on quit) would otherwise do nothing. Keys the open menu does not
// know go to the menu it was opened from.
class KeyedMenu : public QMenu {
    Q_OBJECT
public:
    explicit KeyedMenu(QWidget* parent = nullptr);
    KeyedMenu(const QString& title, QWidget* parent);

    // Triggers the first visible, enabled item of this menu whose shortcut is `keys`, after
    // closing the menus it was opened from; else asks the parent menu. True when an item was
    // triggered. Main thread.
    bool triggerShortcut(QKeyCombination keys);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class StatusMenu : public KeyedMenu {
    Q_OBJECT
public:
    // What the menu does outside itself. The optional commands add their item only when given,
    // so the menu never offers a window that does not exist.
    struct Actions {
        // Records the window in front as the paste target; called just before the menu opens.
        std::function<void()> rememberFrontWindow;
        // A history row or a snippet was chosen: the picker's controller pastes it, by the same
        // path as a choice in the picker, after waiting for the menu to close
        // (PopupController::pick, pickSnippet).
        std::function<void(const Uuid& id)> pick;
        std::function<void(const Uuid& id)> pickSnippet;
        // Asks whether to clear the history; true to go on. Default: askToClearHistory().
        std::function<bool()> confirmClear;
        // Ends the application. Default: QCoreApplication::quit().
        std::function<void()> quit;
        // True while the keyboard permissions are missing: the permission item shows.
        std::function<bool()> permissionMissing;

        std::function<void()> openGuide;
        std::function<void()> openPermissionPage;
        std::function<void()> openPicker;
        std::function<void()> openSettings;
        std::function<void()> checkForUpdates;
        std::function<void()> openSnippetEditor;
        // An item that opens a window was highlighted (by the pointer or the keyboard): what
        // shows the window may get ready before the item is chosen. Optional.
        std::function<void()> windowItemHighlighted;
    };

    // Builds the fixed items once. Every collaborator must outlive the menu. Main thread.
    StatusMenu(ClipboardStore& store, SnippetStore& snippets, const Settings& settings,
        const Clock& clock, Actions actions, QWidget* parent = nullptr);
    ~StatusMenu() override;

    // Rebuilds the history groups and the snippet submenu from the current history, settings and
    // snippets, sets the pause item for the current pause and labels every item in the current
    // interface language. Runs each time the menu is about to open, and after the language
    // changed (a menu exported to the desktop's tray keeps the texts it was last given).
    void refresh();

    // Pauses recording: a negative tag until resumed, else for its number of minutes.
    void pauseChosen(int tag);
    // Resumes recording at once.
    void resumeChosen();
    // Clears every unpinned entry; with "confirmClear" on only after the confirmation agrees.
    void clearHistory();

    // Fixed items, for the tray and for tests.
    QAction* historyHeader() const { return m_historyHeader; }
    QAction* pauseItem() const { return m_pauseItem; }
    QMenu* pauseSubmenu() const { return m_pauseSubmenu; }
    QMenu* snippetMenu() const { return m_snippetMenu; }
    QAction* permissionItem() const { return m_permissionItem; }

private:
    void rebuildHistory();
    void rebuildSnippets();
    void refreshPauseItem();
    // Adds an item whose text is the localization `key`, relabelled by refresh().
    QAction* addLabelled(QMenu* menu, const char* key);

    ClipboardStore& m_store;
    SnippetStore& m_snippets;
    const Settings& m_settings;
    const Clock& m_clock;
    Actions m_actions;

    QAction* m_historyHeader = nullptr;
    QAction* m_permissionItem = nullptr;
    QAction* m_pauseItem = nullptr;
    KeyedMenu* m_pauseSubmenu = nullptr;
    KeyedMenu* m_snippetMenu = nullptr;
    // What the last rebuild put below the header, and the folder submenus of the snippet menu.
    std::vector<QObject*> m_historyInline;
    std::vector<QObject*> m_snippetFolders;
    // The fixed items and submenus with the localization key of their text.
    std::vector<std::pair<QAction*, const char*>> m_labels;
};

// The confirmation before clearing: a modal message box with the clear and cancel buttons, clear
// being the default. True when the user chose to clear. Main thread.
bool askToClearHistory();

// `text` as a menu item shows it: '&' doubled so that it is not taken for a mnemonic marker, and
// tabs, which would start the shortcut column, turned into spaces. Pure.
QString menuText(const std::string& text);

} // namespace wf
