#pragma once

#include "platform/linux/xcb_support.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace wf {

// The session's clipboard manager on X11: holds the CLIPBOARD_MANAGER selection, so that a GTK or
// Qt program that quits first hands over what it offers on the CLIPBOARD (the SAVE_TARGETS
// request it sends the manager, then waits for the answer), and tells whether the CLIPBOARD still
// has an owner. What to keep and when to offer it again is up to the caller.
//
// Runs on the main thread over an X connection of its own (so it never depends on the toolkit's
// event handling). Does not take the selection from another manager that holds it.
class X11ClipboardManager final : public QObject {
    Q_OBJECT
public:
    X11ClipboardManager();
    // Gives the selection up, so that this program's own clipboard hand-over at exit does not
    // wait on a manager that no longer answers.
    ~X11ClipboardManager() override;

    // Takes the CLIPBOARD_MANAGER selection (false when another program holds it or there is no
    // X server), or gives it up.
    bool setActive(bool active);
    bool isActive() const { return m_active; }
    // The window that owns the CLIPBOARD selection now (asks the server): XCB_WINDOW_NONE when
    // nobody does; nullopt when the server cannot be asked.
    std::optional<xcb_window_t> clipboardOwner();

    // A quitting program asks for its offer to be kept. The handler calls `done` once it holds
    // what it keeps (at once or later, exactly once); the program ends after that. Without a
    // handler the request is answered at once.
    std::function<void(std::function<void()> done)> onSaveRequest;

    // The name of the manager's window, so that it can be told apart.
    static constexpr const char* kWindowName = "wrenfold clipboard manager";

private:
    void onReadable();
    void handleRequest(const xcb_selection_request_event_t& request);
    // Sends the answer to `request`; XCB_ATOM_NONE refuses it.
    void answer(const xcb_selection_request_event_t& request, xcb_atom_t property);

    xcb::Connection m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_managerSelection = XCB_ATOM_NONE, m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE, m_saveTargets = XCB_ATOM_NONE;
    xcb_atom_t m_manager = XCB_ATOM_NONE, m_null = XCB_ATOM_NONE;
    bool m_active = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Answers still owed check this: the manager may be gone by then.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace wf
