/*
 * Lets the user click a window and reports its class. start() opens a connection, grabs the input
 * and puts a socket notifier on the connection; from then on onReadable() drives the pick from the
 * events. The button press records a window, the release looks up its class through
 * windowClassBelow(). Both signals come from finish(), which tears the pick down before it emits.
 * A non-null m_connection marks a running pick.
 */
#include "platform/linux/x11_window_picker.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <deque>
#include <utility>
#include <xcb/xcb.h>

namespace wf {

namespace {

constexpr std::uint16_t kCrosshairGlyph = 34; // XC_crosshair of the standard cursor font
constexpr std::uint8_t kEscapeKeycode = 9; // evdev's Escape, the key code every X server uses

// WM_CLASS holds two strings, each ended by a NUL: the instance, then the class. For
// "term\0Term\0" the first NUL is at 4, the rest is "Term\0" and the result is "Term". A window
// without the property answers with format 0 and gives an empty string. The length 256 counts
// 32-bit units, so up to 1024 bytes are fetched.
QString classOf(xcb_connection_t* connection, xcb_window_t window)
{
    auto* reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        nullptr);
    QString className;
    if (reply && reply->format == 8) {
        const char* value = static_cast<const char*>(xcb_get_property_value(reply));
        const QByteArray raw(value, xcb_get_property_value_length(reply));
        const qsizetype nul = raw.indexOf('\0');
        if (nul >= 0) {
            const QByteArray rest = raw.mid(nul + 1);
            // ICCCM: WM_CLASS is Latin-1.
            className = QString::fromLatin1(rest.left(rest.indexOf('\0')));
        }
    }
    std::free(reply);
    return className;
}

} // namespace

// Blocks on the server for one or two replies per window visited. The queue pairs each window with
// its depth, the start being 0; windows at depth 3 are still asked for their class but not for
// their children.
QString windowClassBelow(xcb_connection_t* connection, std::uint32_t window)
{
    std::deque<std::pair<xcb_window_t, int>> queue { { window, 0 } };
    while (!queue.empty()) {
        const auto [current, depth] = queue.front();
        queue.pop_front();
        if (const QString found = classOf(connection, current); !found.isEmpty())
            return found;
        if (depth == 3)
            continue;
        // A null reply, for instance because the window was closed meanwhile, skips that branch
        // and not the whole search.
        auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr);
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        // Topmost first: the window the user sees.
        for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0; --i)
            queue.emplace_back(children[i], depth + 1);
        std::free(tree);
    }
    return {};
}

X11WindowPicker::X11WindowPicker(QObject* parent)
    : QObject(parent)
{ }

X11WindowPicker::~X11WindowPicker()
{
    stop();
}

bool X11WindowPicker::start()
{
    // Starting during a running pick keeps that pick and reports success.
    if (m_connection)
        return true;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even on failure, and it has to be released with
        // xcb_disconnect.
        xcb_disconnect(connection);
        return false;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    const xcb_font_t font = xcb_generate_id(connection);
    xcb_open_font(connection, font, 6, "cursor");
    const xcb_cursor_t cursor = xcb_generate_id(connection);
    // In the cursor font each shape is followed by its mask, hence the glyph plus one. The colours
    // are a black foreground and a white background.
    xcb_create_glyph_cursor(connection, cursor, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0,
        0, 0, 0xffff, 0xffff, 0xffff);
    // With owner_events 0 the events are reported relative to the root, so a press carries the
    // root's direct child under the pointer, which is often a window manager's frame.
    auto* pointer = xcb_grab_pointer_reply(connection,
        xcb_grab_pointer(connection, 0, root,
            XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE, XCB_GRAB_MODE_ASYNC,
            XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor, XCB_CURRENT_TIME),
        nullptr);
    const bool grabbed = pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(pointer);
    // The server keeps a cursor alive while a grab uses it, so the ids can be given up here
    // whether or not the grab succeeded.
    xcb_free_cursor(connection, cursor);
    xcb_close_font(connection, font);
    if (!grabbed) {
        xcb_disconnect(connection);
        return false;
    }
    // The keyboard only for Escape; without it the pick still works by the mouse.
    std::free(xcb_grab_keyboard_reply(connection,
        xcb_grab_keyboard(
            connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    xcb_flush(connection);

    m_connection = connection;
    m_root = root;
    m_pressed = false;
    m_notifier = std::make_unique<QSocketNotifier>(
        xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11WindowPicker::onReadable);
    return true;
}

void X11WindowPicker::stop()
{
    if (!m_connection)
        return;
    // The notifier goes before the disconnect, which closes the descriptor it watches.
    m_notifier.reset();
    xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    xcb_disconnect(m_connection);
    m_connection = nullptr;
}

void X11WindowPicker::onReadable()
{
    // One wake-up may stand for several events, so the queue is drained until it is empty.
    while (m_connection) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (!event) {
            // No event can also mean a broken connection; the pick then ends as cancelled instead
            // of staying active.
            if (xcb_connection_has_error(m_connection))
                finish({}, false);
            return;
        }
        // The top bit only marks events sent by another client and is masked off to get the type.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
            if (press->detail != 1) {
                std::free(event);
                finish({}, false);
                return;
            }
            // A release counts only after a press seen here, so letting go of a button held since
            // before start() does not end the pick.
            m_pressed = true;
            m_pressedWindow = press->child;
        } else if (type == XCB_BUTTON_RELEASE && m_pressed) {
            // On release, so the click's release does not reach the window that was picked.
            std::free(event);
            // No child, or the root itself, means the desktop was clicked. The lookup needs the
            // connection, so it comes before finish() closes it.
            const QString found = m_pressedWindow == XCB_NONE || m_pressedWindow == m_root
                ? QString()
                : windowClassBelow(m_connection, m_pressedWindow);
            finish(found, !found.isEmpty());
            return;
        } else if (type == XCB_KEY_PRESS) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (key->detail == kEscapeKeycode) {
                std::free(event);
                finish({}, false);
                return;
            }
        }
        std::free(event);
    }
}

void X11WindowPicker::finish(const QString& windowClass, bool found)
{
    // Stopping first means a slot sees the picker inactive and may call start() again at once.
    stop();
    if (found)
        Q_EMIT picked(windowClass);
    else
        Q_EMIT cancelled();
}

} // namespace wf
