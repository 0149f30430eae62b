/*
 * Holds one system-wide hotkey through a passive key grab on the root window, over its own X
 * connection. grab() replaces the previous hotkey, and onReadable() turns the key events into
 * onPressed calls. m_keycode ties them together: 0 means nothing is grabbed, which works because X
 * key codes start at 8.
 */
#include "platform/linux/xcb_hotkey_grab.h"

#include "platform/linux/x11_key_positions.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>
// WORKAROUND: xkb.h names struct members `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace wf {

// Without a server m_connection stays null; grab() then returns false and release() does nothing.
XcbHotkeyGrab::XcbHotkeyGrab(std::string display)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    m_notifier = std::make_unique<QSocketNotifier>(
        xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    // The lambda captures this without a context object; the notifier is a member, so the
    // connection ends with it.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { onReadable(); });
}

XcbHotkeyGrab::~XcbHotkeyGrab()
{
    m_notifier.reset();
    if (m_connection) {
        release();
        xcb_disconnect(m_connection);
    }
}

bool XcbHotkeyGrab::grab(const Hotkey& hotkey)
{
    // The old hotkey goes first, so a failed grab leaves none held.
    release();
    if (!m_connection)
        return false;
    // Positions and lock modifiers are read at each grab: the keyboard map may have changed.
    const auto keycode = X11KeyPositions::read(m_connection).keycode(hotkey.keyCode);
    if (!keycode)
        return false;
    // Repeats of a held hotkey come as presses without releases, so one press counts once.
    std::free(xcb_xkb_per_client_flags_reply(m_connection,
        xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD,
            XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
            XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
    const std::uint16_t modifiers = X11Modifiers::mask(hotkey.modifiers);
    std::vector<xcb_void_cookie_t> cookies;
    // A grab matches one exact modifier state, so each lock combination needs its own. If
    // modifiers is 0x04 and locks is 0x02, the request is for 0x06. All requests are sent before
    // any is checked, which saves round trips.
    for (std::uint16_t locks : X11Modifiers::read(m_connection).lockVariants()) {
        cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root,
            static_cast<std::uint16_t>(modifiers | locks), *keycode, XCB_GRAB_MODE_ASYNC,
            XCB_GRAB_MODE_ASYNC));
    }
    bool granted = true;
    for (auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            granted = false;
            std::free(error);
        }
    }
    // Set even when a variant was refused, because release() returns early while m_keycode is 0.
    m_keycode = *keycode;
    m_modifiers = modifiers;
    if (!granted) {
        // Variants that were accepted must not stay behind.
        release();
        return false;
    }
    return true;
}

void XcbHotkeyGrab::release()
{
    if (!m_connection || m_keycode == 0)
        return;
    // XCB_MOD_MASK_ANY drops the lock variants of this key in one request.
    xcb_ungrab_key(m_connection, m_keycode, m_root, XCB_MOD_MASK_ANY);
    xcb_flush(m_connection);
    m_keycode = 0;
    // Otherwise a key held during the release would swallow the first press of the next hotkey.
    m_down = false;
}

void XcbHotkeyGrab::onReadable()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        const std::uint8_t type = event->response_type & 0x7f;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // Modifiers are not compared: the server matched them when the grab fired, and the user
        // may let go of them before the key.
        const bool ours = (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && m_keycode != 0
            && key->detail == m_keycode;
        if (ours && type == XCB_KEY_RELEASE) {
            // Press, press, release, press calls onPressed twice: the second press finds m_down
            // set, and the release clears it.
            m_down = false;
        } else if (ours && !m_down) {
            m_down = true;
            if (onPressed)
                onPressed();
        }
        std::free(event);
    }
}

// Tests by registering for real on a temporary connection. The center is destroyed before the grab
// it refers to, whose destructor then gives the key back.
bool XcbHotkeyGrab::canRegister(const Hotkey& hotkey)
{
    XcbHotkeyGrab grab;
    HotkeyCenter center(grab);
    return center.registerHotkey(hotkey);
}

} // namespace wf
