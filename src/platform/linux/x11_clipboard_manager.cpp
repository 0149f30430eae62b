/*
 * Claims the CLIPBOARD_MANAGER selection, answers the requests other X clients make on it, and
 * looks up who owns the CLIPBOARD. The socket notifier drives the event side: onReadable() drains
 * the queue, handleRequest() chooses the reply and answer() sends it, for a save once the caller's
 * handler reports that it is done. setActive() and clipboardOwner() wait for replies on the same
 * connection. m_active ties the parts together: requests are refused while it is false, and losing
 * the selection or the connection clears it.
 */
#include "platform/linux/x11_clipboard_manager.h"

#include "core/config/log.h"

#include <QSocketNotifier>
#include <array>

namespace wf {

X11ClipboardManager::X11ClipboardManager()
{
    // Without a connection the notifier stays null; setActive() and clipboardOwner() test the
    // connection themselves before they use it.
    if (!m_connection.ok())
        return;
    xcb_connection_t* c = m_connection.get();
    m_window = xcb::createHelperWindow(m_connection, kWindowName, 0);
    // The order of the names must match the indices read below.
    const auto atoms = xcb::intern(
        c, { "CLIPBOARD_MANAGER", "CLIPBOARD", "TARGETS", "SAVE_TARGETS", "MANAGER", "NULL" });
    m_managerSelection = atoms[0];
    m_clipboard = atoms[1];
    m_targets = atoms[2];
    m_saveTargets = atoms[3];
    m_manager = atoms[4];
    m_null = atoms[5];
    m_notifier
        = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
}

X11ClipboardManager::~X11ClipboardManager()
{
    *m_alive = false;
    // Comes after m_alive is cleared, so a save answer still owed turns into a no-op. The notifier
    // watches the connection's descriptor and is dropped while that is still open.
    setActive(false);
    m_notifier.reset();
}

bool X11ClipboardManager::setActive(bool active)
{
    // Being in the wanted state already gives true; a change that cannot be made for lack of a
    // connection gives false.
    if (active == m_active || !m_connection.ok())
        return active == m_active;
    xcb_connection_t* c = m_connection.get();
    if (!active) {
        xcb_set_selection_owner(c, XCB_WINDOW_NONE, m_managerSelection, XCB_CURRENT_TIME);
        xcb_flush(c);
        m_active = false;
        return true;
    }
    // Asked first, because setting the owner would take the selection from its present holder
    // without any refusal.
    xcb::Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_managerSelection), nullptr));
    if (owner && owner->owner != XCB_WINDOW_NONE && owner->owner != m_window) {
        log::notice("another clipboard manager runs: the clipboard is left to it");
        return false;
    }
    xcb_set_selection_owner(c, m_window, m_managerSelection, XCB_CURRENT_TIME);
    // Setting the owner brings no reply, and another client may have claimed the selection in
    // between, so the server is asked who holds it now.
    owner.reset(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_managerSelection), nullptr));
    if (!owner || owner->owner != m_window)
        return false;
    // Clients that wait for a manager to appear learn of it from this message (ICCCM 2.8).
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_connection.root();
    message.type = m_manager;
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = m_managerSelection;
    message.data.data32[2] = m_window;
    xcb_send_event(c, 0, m_connection.root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    m_active = true;
    // The replies awaited above may have pulled events into xcb's queue, where the notifier does
    // not see them. The queued call drains them once control is back in the event loop.
    QMetaObject::invokeMethod(
        this, [this] { onReadable(); }, Qt::QueuedConnection);
    return true;
}

std::optional<xcb_window_t> X11ClipboardManager::clipboardOwner()
{
    if (!m_connection.ok())
        return std::nullopt;
    xcb_connection_t* c = m_connection.get();
    xcb::Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_clipboard), nullptr));
    // Events that came in with the reply no longer make the socket readable.
    QMetaObject::invokeMethod(
        this, [this] { onReadable(); }, Qt::QueuedConnection);
    if (!owner)
        return std::nullopt;
    return owner->owner;
}

void X11ClipboardManager::onReadable()
{
    xcb_connection_t* c = m_connection.get();
    while (xcb::Reply<xcb_generic_event_t> event { xcb_poll_for_event(c) }) {
        // The top bit marks events sent by another client with SendEvent; masking it lets both
        // kinds match, for example 158 & 127 = 30, XCB_SELECTION_REQUEST.
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            handleRequest(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
            break;
        case XCB_SELECTION_CLEAR:
            if (reinterpret_cast<const xcb_selection_clear_event_t*>(event.get())->selection
                == m_managerSelection) {
                log::notice("another clipboard manager took over: the clipboard is left to it");
                m_active = false;
            }
            break;
        default:
            break;
        }
    }
    // A null event means either an empty queue or a broken connection, so the two are told apart
    // here. A dead socket stays readable and would wake the notifier over and over, hence it is
    // disabled.
    if (xcb_connection_has_error(c)) {
        log::warning("clipboard manager lost its connection to the X server");
        m_notifier->setEnabled(false);
        m_active = false;
    }
}

void X11ClipboardManager::handleRequest(const xcb_selection_request_event_t& request)
{
    // Obsolete clients name no property: the target is used in its place.
    const xcb_atom_t property
        = request.property != XCB_ATOM_NONE ? request.property : request.target;
    // Refused with an answer rather than ignored, since the requestor waits for a notification.
    if (request.selection != m_managerSelection || !m_active) {
        answer(request, XCB_ATOM_NONE);
        return;
    }
    xcb_connection_t* c = m_connection.get();
    if (request.target == m_targets) {
        const std::array<xcb_atom_t, 2> targets { m_targets, m_saveTargets };
        // The property is written before the answer, because the requestor reads it as soon as it
        // is notified.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
            32, targets.size(), targets.data());
        answer(request, property);
        return;
    }
    if (request.target != m_saveTargets) {
        answer(request, XCB_ATOM_NONE);
        return;
    }
    // A target with a side effect answers with an empty property of type NULL.
    auto done = [this, alive = std::weak_ptr<bool>(m_alive), request, property] {
        if (!alive.lock())
            return;
        xcb_change_property(m_connection.get(), XCB_PROP_MODE_REPLACE, request.requestor, property,
            m_null, 32, 0, nullptr);
        answer(request, property);
    };
    if (onSaveRequest)
        onSaveRequest(std::move(done));
    else
        done();
}

void X11ClipboardManager::answer(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    // Time, selection and target are echoed so that the requestor can match the answer to its
    // request. The server handles one connection's requests in order, so a property queued earlier
    // is in place when this event arrives; the flush sends both.
    xcb_selection_notify_event_t notify {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(m_connection.get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
        reinterpret_cast<const char*>(&notify));
    xcb_flush(m_connection.get());
}

} // namespace wf
