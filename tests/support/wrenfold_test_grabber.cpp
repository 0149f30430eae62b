// Another program that holds the keyboard, as a desktop shortcut or a screen locker does while it
// runs: grabs the whole keyboard on the root window, prints "grabbed", keeps the grab until a
// line arrives on its standard input, then lets go, prints "released" and exits at the end of
// its input.
#include <X11/Xlib.h>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "wrenfold_test_grabber: no X display\n");
        return 1;
    }
    // Another grab (the window manager's, a key being held) may still be active for a moment.
    int status = GrabFrozen;
    for (int attempt = 0; attempt < 100 && status != GrabSuccess; ++attempt) {
        status = XGrabKeyboard(
            display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status != GrabSuccess)
            usleep(20000);
    }
    if (status != GrabSuccess) {
        std::fprintf(stderr, "wrenfold_test_grabber: the keyboard grab was refused (%d)\n", status);
        return 1;
    }
    XSync(display, False);
    std::printf("grabbed\n");
    std::fflush(stdout);

    std::string line;
    std::getline(std::cin, line);
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    std::printf("released\n");
    std::fflush(stdout);

    while (std::getline(std::cin, line)) { }
    XCloseDisplay(display);
    return 0;
}
