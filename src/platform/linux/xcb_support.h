#pragma once

// Small pieces every XCB client of this program needs: an owned connection with its screen,
// atoms, replies that free themselves, and a window of its own for selections and properties.

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace wf::xcb {

template <class T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
// A reply or event as XCB hands it out (malloc'ed).
template <class T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// A connection to the X server of $DISPLAY with its default screen; disconnects when destroyed.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Whether the connection is up and the screen was found.
    bool ok() const;
    xcb_connection_t* get() const { return m_c; }
    xcb_window_t root() const { return m_root; }
    xcb_visualid_t rootVisual() const { return m_rootVisual; }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_visualid_t m_rootVisual = 0;
};

// The atom of `name`, created when needed; XCB_ATOM_NONE when the server does not answer.
xcb_atom_t intern(xcb_connection_t* c, const char* name);
// The atoms of `names`, in order, asked for in one round trip.
std::vector<xcb_atom_t> intern(xcb_connection_t* c, std::initializer_list<const char*> names);

// Whether some client owns the selection named `selection` (such as "_NET_WM_CM_S0", held by a
// compositing manager). False when the server does not answer.
bool selectionOwned(xcb_connection_t* c, const char* selection);

// An unmapped input-only window of this client, named `name` (so that tests and xprop can tell it
// apart), selecting `eventMask`.
xcb_window_t createHelperWindow(
    const Connection& connection, const char* name, std::uint32_t eventMask);

} // namespace wf::xcb
