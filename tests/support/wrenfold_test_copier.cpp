// Another application for the clipboard tests: owns the X11 CLIPBOARD selection with exactly the
// targets and bytes given on its command line, and exits when another program takes the
// selection (or on SIGTERM).
//
//   wrenfold_test_copier [--silent | --silent-data | --junk-targets | --die-mid-incr]
//   [--text TARGET VALUE]... [--file TARGET PATH]...
//
// --silent        take the selection but never answer a request (an owner that hangs)
// --silent-data   list the targets, but never send any of them
// --junk-targets  list 5000 made-up targets besides the real ones
// --die-mid-incr  send the first data asked for in INCR pieces, and exit after the first piece
// --text     offer TARGET with VALUE's bytes; --file: with the bytes of the file at PATH
//
// Prints "ready" on standard output once it owns the selection, then one line "request TARGET"
// for every conversion request it receives, so tests can tell whether anything was read.
// Written against Xlib directly (not Qt) so the bytes on offer are exactly the given ones.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

struct Target {
    Atom atom;
    std::string name;
    std::string bytes;
};

int usage()
{
    std::fprintf(stderr,
        "usage: wrenfold_test_copier [--silent | --silent-data] [--text TARGET VALUE]... "
        "[--file TARGET PATH]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool silent = false;
    bool silentData = false;
    bool junkTargets = false;
    bool dieMidIncr = false;
    std::vector<std::pair<std::string, std::string>> offered;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--silent") {
            silent = true;
        } else if (arg == "--silent-data") {
            silentData = true;
        } else if (arg == "--junk-targets") {
            junkTargets = true;
        } else if (arg == "--die-mid-incr") {
            dieMidIncr = true;
        } else if ((arg == "--text" || arg == "--file") && i + 2 < argc) {
            std::string value = argv[i + 2];
            if (arg == "--file") {
                std::ifstream in(value, std::ios::binary);
                if (!in) {
                    std::fprintf(stderr, "wrenfold_test_copier: cannot read %s\n", value.c_str());
                    return 1;
                }
                value.assign(std::istreambuf_iterator<char>(in), {});
            }
            offered.emplace_back(argv[i + 1], std::move(value));
            i += 2;
        } else {
            return usage();
        }
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "wrenfold_test_copier: no X display\n");
        return 1;
    }
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::signal(SIGINT, [](int) { g_stop = 1; });

    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targetsAtom = XInternAtom(display, "TARGETS", False);
    const Atom timestampAtom = XInternAtom(display, "TIMESTAMP", False);
    const Atom incrAtom = XInternAtom(display, "INCR", False);
    std::vector<Target> targets;
    for (auto& [name, bytes] : offered)
        targets.push_back({ XInternAtom(display, name.c_str(), False), name, bytes });
    std::vector<Atom> junk;
    if (junkTargets) {
        std::vector<std::string> names;
        for (int i = 0; i < 5000; ++i)
            names.push_back("x-junk-target-" + std::to_string(i));
        std::vector<char*> pointers;
        for (auto& name : names)
            pointers.push_back(name.data());
        junk.resize(names.size());
        XInternAtoms(display, pointers.data(), int(pointers.size()), False, junk.data());
    }

    const Window window
        = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);

    // ICCCM wants a real timestamp for the ownership: take one from a property change.
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != PropertyNotify);
    const Time acquired = event.xproperty.time;

    XSetSelectionOwner(display, clipboard, window, acquired);
    if (XGetSelectionOwner(display, clipboard) != window) {
        std::fprintf(stderr, "wrenfold_test_copier: could not own the clipboard\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const int fd = ConnectionNumber(display);
    while (!g_stop) {
        if (!XPending(display)) {
            // Wait for the socket without blocking signals out: select wakes on SIGTERM.
            fd_set read;
            FD_ZERO(&read);
            FD_SET(fd, &read);
            timeval tick { 0, 200000 };
            select(fd + 1, &read, nullptr, nullptr, &tick);
            continue;
        }
        XNextEvent(display, &event);
        if (event.type == SelectionClear)
            break;
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        char* name = XGetAtomName(display, request.target);
        std::printf("request %s\n", name ? name : "?");
        std::fflush(stdout);
        XFree(name);
        if (silent || (silentData && request.target != targetsAtom))
            continue;

        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // Obsolete clients leave the property None: use the target as the property then.
        const Atom property = request.property != None ? request.property : request.target;
        reply.property = None;
        if (request.target == targetsAtom) {
            std::vector<Atom> list { targetsAtom, timestampAtom };
            for (const Target& target : targets)
                list.push_back(target.atom);
            list.insert(list.end(), junk.begin(), junk.end());
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<unsigned char*>(list.data()), int(list.size()));
            reply.property = property;
        } else if (request.target == timestampAtom) {
            long stamp = long(acquired);
            XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                reinterpret_cast<unsigned char*>(&stamp), 1);
            reply.property = property;
        } else {
            for (const Target& target : targets) {
                if (target.atom != request.target)
                    continue;
                if (dieMidIncr) {
                    // Announce the size, wait until the requestor takes the announcement, send
                    // the first half, and vanish.
                    XSelectInput(display, request.requestor, PropertyChangeMask);
                    long size = long(target.bytes.size());
                    XChangeProperty(display, request.requestor, property, incrAtom, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
                    reply.property = property;
                    XSendEvent(display, request.requestor, False, NoEventMask,
                        reinterpret_cast<XEvent*>(&reply));
                    XEvent taken;
                    do
                        XNextEvent(display, &taken);
                    while (!(taken.type == PropertyNotify && taken.xproperty.atom == property
                        && taken.xproperty.state == PropertyDelete));
                    XChangeProperty(display, request.requestor, property, target.atom, 8,
                        PropModeReplace,
                        reinterpret_cast<const unsigned char*>(target.bytes.data()),
                        int(target.bytes.size() / 2));
                    XFlush(display);
                    std::_Exit(0);
                }
                // No INCR: the tests offer only what fits into one request.
                XChangeProperty(display, request.requestor, property, target.atom, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(target.bytes.data()),
                    int(target.bytes.size()));
                reply.property = property;
                break;
            }
        }
        XSendEvent(
            display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
    XCloseDisplay(display);
    return 0;
}
