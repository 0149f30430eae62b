/*
 * Opens its own X connection, creates one small window on it with the WM_CLASS the caller gives,
 * and asks the window manager to activate that window on request. State keeps the connection and
 * window together, for activate() and the destructor to use. Nothing here reads events, so each
 * batch of requests ends with an explicit flush.
 */
#include "integration/probe_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdexcept>

namespace wf::test {

struct ProbeWindow::State {
    Display* display = nullptr;
    Window window = 0;
};

ProbeWindow::ProbeWindow(const char* instance, const char* className)
    : m_state(std::make_unique<State>())
{
    m_state->display = XOpenDisplay(nullptr);
    if (!m_state->display)
        throw std::runtime_error("no X display");
    Display* display = m_state->display;
    m_state->window = XCreateSimpleWindow(
        display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0xffffff);
    XClassHint hint { const_cast<char*>(instance), const_cast<char*>(className) };
    // Set before the window is mapped, so a window manager already finds the class when it first
    // handles the window.
    XSetClassHint(display, m_state->window, &hint);
    XMapWindow(display, m_state->window);
    XFlush(display);
}

ProbeWindow::~ProbeWindow()
{
    XDestroyWindow(m_state->display, m_state->window);
    XCloseDisplay(m_state->display);
}

void ProbeWindow::activate()
{
    Display* display = m_state->display;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_state->window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // source: pager
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False,
        SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

} // namespace wf::test
