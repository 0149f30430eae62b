#include "platform/linux/xcb_support.h"

#include <cstring>

namespace wf::xcb {

Connection::Connection()
{
    int screenNumber = 0;
    m_c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_c))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    m_root = it.data->root;
    m_rootVisual = it.data->root_visual;
}

Connection::~Connection()
{
    // A failed xcb_connect still returns an object that must be disconnected.
    if (m_c)
        xcb_disconnect(m_c);
}

bool Connection::ok() const
{
    return m_c && !xcb_connection_has_error(m_c) && m_root != XCB_WINDOW_NONE;
}

xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    return intern(c, { name }).front();
}

std::vector<xcb_atom_t> intern(xcb_connection_t* c, std::initializer_list<const char*> names)
{
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const char* name : names)
        cookies.push_back(
            xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (const auto cookie : cookies) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
        atoms.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    return atoms;
}

bool selectionOwned(xcb_connection_t* c, const char* selection)
{
    const xcb_atom_t atom = intern(c, selection);
    if (atom == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

xcb_window_t createHelperWindow(
    const Connection& connection, const char* name, std::uint32_t eventMask)
{
    xcb_connection_t* c = connection.get();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(), 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, connection.rootVisual(), XCB_CW_EVENT_MASK, &eventMask);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
        static_cast<std::uint32_t>(std::strlen(name)), name);
    return window;
}

} // namespace wf::xcb
