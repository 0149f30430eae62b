// How long a short Ctrl+V takes to reach the application once V is released, on a real X
// server (run it through scripts/with-desktop): 100 presses through XTEST into a window of this
// program's own, first with the key tap's grab in place (release → the tap replays the paste →
// the window gets V), then without it (the window gets the user's own press) as the baseline.
// Prints median and 95th percentile of both, in milliseconds.
#include "core/base/notification_center.h"
#include "core/config/settings.h"
#include "core/input/hotkey_tap.h"
#include "platform/linux/x11_key_grab_tap.h"
#include "platform/linux/x11_paste_synthesizer.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint8_t kCtrl = 37, kV = 55;

struct Target {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t window = 0;

    Target()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        const char wmClass[] = "latency\0LatencyTarget";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
            sizeof wmClass, wmClass);
        xcb_map_window(c, window);
        xcb_flush(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Waits for the next press of V; false after a second without one.
    bool waitForV()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                const bool isV = (e->response_type & 0x7f) == XCB_KEY_PRESS
                    && reinterpret_cast<xcb_key_press_event_t*>(e)->detail == kV;
                std::free(e);
                if (isV)
                    return true;
            }
            pollfd fd { xcb_get_file_descriptor(c), POLLIN, 0 };
            ::poll(&fd, 1, 10);
        }
        return false;
    }
    void drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c))
            std::free(e);
    }
};

struct Keyboard {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    void key(std::uint8_t type, std::uint8_t code)
    {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
};

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::printf("%s: no paste arrived\n", what);
        return;
    }
    std::printf("%s: n=%zu median=%.3f ms p95=%.3f ms max=%.3f ms\n", what, ms.size(),
        ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back());
}

// Ctrl and V down, then V up: the time from the release to the target's V press (with the tap)
// or from the press itself (without).
std::vector<double> measure(Target& target, Keyboard& keys, bool viaTap)
{
    std::vector<double> samples;
    for (int i = 0; i < 100; ++i) {
        target.drain();
        keys.key(XCB_KEY_PRESS, kCtrl);
        keys.sync();
        Clock::time_point start;
        if (viaTap) {
            keys.key(XCB_KEY_PRESS, kV);
            keys.sync();
            start = Clock::now();
            keys.key(XCB_KEY_RELEASE, kV);
        } else {
            start = Clock::now();
            keys.key(XCB_KEY_PRESS, kV);
            keys.key(XCB_KEY_RELEASE, kV);
        }
        const bool arrived = target.waitForV();
        const auto end = Clock::now();
        keys.key(XCB_KEY_RELEASE, kCtrl);
        keys.sync();
        if (arrived)
            samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return samples;
}

} // namespace

int main()
{
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "no X display: run through scripts/with-desktop\n");
        return 1;
    }
    Target target;
    Keyboard keys;
    report("without the tap (baseline)", measure(target, keys, false));

    wf::MemoryDefaults defaults;
    wf::NotificationCenter notifications;
    wf::Settings settings { defaults, notifications };
    wf::ManualMainQueue queue;
    wf::X11PasteSynthesizer paste(queue);
    wf::X11OwnKeyPresses own;
    paste.setOwnKeyPresses(&own);
    {
        wf::X11KeyGrabTap source(own);
        wf::HotkeyTap tap(
            settings, source, queue, [&] { paste.postPasteNow(); }, [] { return std::nullopt; },
            std::nullopt);
        if (!tap.start()) {
            std::fprintf(stderr, "Ctrl+V could not be grabbed\n");
            return 1;
        }
        report("release to replayed paste (tap)", measure(target, keys, true));
    }
    return 0;
}
