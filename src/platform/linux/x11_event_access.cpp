/*
 * Tests whether the X server would let a key tap listen and post, by trying the key grab and by
 * querying the XTEST version. Both probes share one connection, which connect() opens on first
 * need, keeps between calls and replaces once it has failed.
 */
#include "platform/linux/x11_event_access.h"

#include "core/input/key_event.h"
#include "platform/linux/x11_key_positions.h"

#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace wf {

X11EventAccess::X11EventAccess(std::function<bool()> tapListening, std::string display)
    : m_tapListening(std::move(tapListening))
    , m_display(std::move(display))
{ }

X11EventAccess::~X11EventAccess()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11EventAccess::connect()
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    if (m_connection)
        xcb_disconnect(m_connection);
    int screenNumber = 0;
    // xcb_connect returns an object even on failure, so the error is asked for separately and the
    // failed object still has to be released.
    m_connection = xcb_connect(m_display.empty() ? nullptr : m_display.c_str(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    return true;
}

bool X11EventAccess::canListen()
{
    // Must come before the trial: a grab already held by the tap's own client would make this one
    // fail.
    if (m_tapListening && m_tapListening())
        return true;
    if (!connect())
        return false;
    const auto v = X11KeyPositions::read(m_connection).keycode(kKeyCodeV);
    if (!v)
        return false;
    // The grab the tap would make, made and given back at once: X refuses it with BadAccess
    // while another program holds any of its variants.
    bool granted = true;
    std::vector<xcb_void_cookie_t> cookies;
    // A key grab matches the exact modifier state, so Ctrl+V with a lock such as Caps Lock on
    // needs a grab of its own.
    for (std::uint16_t locks : X11Modifiers::read(m_connection).lockVariants()) {
        const auto modifiers = static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | locks);
        cookies.push_back(xcb_grab_key_checked(
            m_connection, 0, m_root, modifiers, *v, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    // The grabs are all sent before the first check, which saves a round trip for each. The loop
    // runs on after a refusal so that the remaining errors are collected and freed too.
    for (auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            granted = false;
            std::free(error);
        }
    }
    xcb_ungrab_key(m_connection, *v, m_root, XCB_MOD_MASK_ANY);
    // The focus itself is not used: waiting for this reply makes sure the server has processed the
    // ungrab before the method returns.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return granted;
}

bool X11EventAccess::canPost()
{
    if (!connect())
        return false;
    auto* reply = xcb_test_get_version_reply(
        m_connection, xcb_test_get_version(m_connection, 2, 2), nullptr);
    const bool present = reply != nullptr;
    std::free(reply);
    return present;
}

} // namespace wf
