#pragma once

// The application's presence in the panel: the tray icon with its menu.

#include "core/app/menu_bar_icon.h"
#include "gui/status_menu.h"

#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>

class QSystemTrayIcon;
class QTimer;

namespace wf {

class Tray : public QObject {
    Q_OBJECT
public:
    // Everything the tray works with; each must outlive the tray.
    struct Dependencies {
        ClipboardStore& store;
        SnippetStore& snippets;
        const Settings& settings;
        const Clock& clock;
        StatusMenu::Actions actions;
    };

    // How often the tray checks for a status area that was missing at start.
    static constexpr int kTrayRecheckMilliseconds = 3000;

    // Builds the menu and the icon (tool tip "Wrenfold") and shows the icon. Without a system
    // tray (a bare X server, a desktop without a status area) the application goes on without
    // an icon: one warning is logged, and the icon appears if a tray turns up later. Main thread,
    // after the QApplication exists.
    static std::unique_ptr<Tray> install(Dependencies dependencies);

    explicit Tray(Dependencies dependencies);
    ~Tray() override;

    // Redraws the icon for the current state: the dot badge while a permission is missing, else
    // the pause badge while recording is paused, else the plain icon. Runs by itself on every
    // change of the recording pause and of the desktop's colours; the shell calls it when the
    // permission state changes.
    void updateIcon();

    // The style the icon shows now.
    MenuBarIcon::Style style() const { return m_style; }
    StatusMenu& menu() { return *m_menu; }
    QSystemTrayIcon& trayIcon() { return *m_icon; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showWhenAvailable();

    ClipboardStore& m_store;
    std::function<bool()> m_permissionMissing;
    std::unique_ptr<StatusMenu> m_menu;
    QSystemTrayIcon* m_icon = nullptr;
    QTimer* m_recheck = nullptr;
    MenuBarIcon::Style m_style = MenuBarIcon::Style::normal;
    // The observation of the recording pause, undone in the destructor. (Held as a plain id so
    // that this header does not bring core's Signal, whose `emit` clashes with Qt's keyword, into
    // files that include Qt first.)
    std::size_t m_pauseConnection = 0;
};

} // namespace wf
