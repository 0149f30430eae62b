// Watches the X11 CLIPBOARD selection as another clipboard program would, for the write-back
// tests: prints "ready" once it listens, then one line for every change of the selection's owner
// (XFixes), with the targets the new owner answers:
//
//   owner 0x1e00003 targets TARGETS MULTIPLE text/rtf UTF8_STRING ...
//   owner none
//
// "targets -" means the owner refused the TARGETS request (or answered nothing in 5 s). The
// targets are asked for with the timestamp of the ownership change, so each line describes that
// offer; an offer that is published empty and filled afterwards shows as several lines.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Watch {
    Display* dpy;
    Window window;
    Atom clipboard, targets, property;
};

// The targets of the current offer, or nullptr's equivalent ("-") when there is no answer.
std::string askTargets(const Watch& w, Time when)
{
    XConvertSelection(w.dpy, w.clipboard, w.targets, w.property, w.window, when);
    XFlush(w.dpy);
    XEvent event;
    const std::time_t deadline = std::time(nullptr) + 5;
    for (;;) {
        if (XCheckTypedWindowEvent(w.dpy, w.window, SelectionNotify, &event))
            break;
        if (std::time(nullptr) > deadline)
            return "-";
        struct timespec pause {
            0, 2'000'000
        };
        nanosleep(&pause, nullptr);
    }
    if (event.xselection.property == None)
        return "-";
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(w.dpy, w.window, w.property, 0, 1 << 20, True, AnyPropertyType, &type,
            &format, &count, &after, &data)
            != Success
        || format != 32) {
        if (data)
            XFree(data);
        return "-";
    }
    std::string out;
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(w.dpy, atoms[i]);
        if (!name)
            continue;
        out += (out.empty() ? "" : " ") + std::string(name);
        XFree(name);
    }
    XFree(data);
    return out;
}

} // namespace

int main()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(dpy, &eventBase, &errorBase))
        return 1;
    Watch w { dpy, XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0),
        XInternAtom(dpy, "CLIPBOARD", False), XInternAtom(dpy, "TARGETS", False),
        XInternAtom(dpy, "WRENFOLD_OBSERVED", False) };
    XFixesSelectSelectionInput(dpy, DefaultRootWindow(dpy), w.clipboard,
        XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
            | XFixesSelectionClientCloseNotifyMask);
    XSync(dpy, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type != eventBase + XFixesSelectionNotify)
            continue;
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.owner == None) {
            std::printf("owner none\n");
        } else {
            const std::string targets = askTargets(w, notify.selection_timestamp);
            std::printf("owner 0x%lx targets %s\n", notify.owner, targets.c_str());
        }
        std::fflush(stdout);
    }
}
