/*
 * Runs a thread with its own X connection that grabs Ctrl+V and asks a sink about each press it
 * catches. start() launches the thread and blocks until the grab is granted or refused; from then
 * on run() alternates between due timers, X events and sleeping in poll. dispatch() turns an X
 * event into a KeyEvent and translates the sink's verdict into an answer that thaws the keyboard.
 * Other threads reach the loop through the stop flag, the timer list and an eventfd that ends the
 * sleep. Lost connections and changed keyboard maps both end in disconnect(), after which run()
 * sets everything up afresh.
 */
#include "platform/linux/x11_key_grab_tap.h"

#include "core/config/log.h"
#include "platform/linux/x11_key_positions.h"
#include "platform/linux/xcb_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
// WORKAROUND: xkb.h names struct members `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace wf {

// Clearing the queue with every change of key code keeps announcements made for an earlier grab
// from matching presses caught by a later one.
void X11OwnKeyPresses::listen(std::uint8_t keycode)
{
    std::lock_guard guard(m_mutex);
    m_keycode = keycode;
    m_expected.clear();
}

void X11OwnKeyPresses::expect(std::uint8_t keycode)
{
    std::lock_guard guard(m_mutex);
    // Zero stands for "not listening", so it must never count as a match, even though m_keycode is
    // then zero too.
    if (keycode != 0 && keycode == m_keycode)
        m_expected.push_back(std::chrono::steady_clock::now());
}

bool X11OwnKeyPresses::take(std::uint8_t keycode)
{
    std::lock_guard guard(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    // Entries are appended in time order, so the oldest is in front and the loop can stop at the
    // first one still fresh. With announcements 1200 ms and 300 ms old, the first is dropped and
    // the second remains to be taken.
    while (!m_expected.empty() && now - m_expected.front() > kLifetime)
        m_expected.pop_front();
    if (keycode != m_keycode || m_expected.empty())
        return false;
    m_expected.pop_front();
    return true;
}

// The eventfd is non-blocking because run() drains it with a read loop that ends only when a read
// fails for lack of data.
X11KeyGrabTap::X11KeyGrabTap(X11OwnKeyPresses& own, std::string display)
    : m_own(own)
    , m_display(std::move(display))
    , m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{ }

X11KeyGrabTap::~X11KeyGrabTap()
{
    // The flag is set before the wake-up, so the thread finds it once poll returns. The descriptor
    // is closed only after the join, as the thread polls and reads it until its end.
    m_stop.store(true);
    wake();
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void X11KeyGrabTap::wake()
{
    const std::uint64_t one = 1;
    if (m_wakeFd >= 0)
        (void)!::write(m_wakeFd, &one, sizeof one);
}

bool X11KeyGrabTap::start(KeyEventSink& sink)
{
    if (m_thread.joinable())
        return true;
    // Set before the thread exists, so the thread can read the pointer without a lock. The sink
    // has to stay alive until the thread is joined.
    m_sink = &sink;
    // Shared: set_value may still be finishing on the tap thread when the wait below returns.
    auto started = std::make_shared<std::promise<bool>>();
    auto result = started->get_future();
    m_thread = std::thread([this, started] {
        ::pthread_setname_np(::pthread_self(), "wrenfold-tap"); // the system allows 15 characters
        const bool ok = connectAndGrab();
        started->set_value(ok);
        if (ok)
            run();
    });
    // Blocks the caller until the first connection attempt is decided. Only this first failure is
    // reported here; later ones are retried inside run().
    if (result.get())
        return true;
    // After a refusal the thread does nothing more, so the join is short. It leaves m_thread not
    // joinable, which lets start() be called again.
    m_thread.join();
    m_thread = std::thread();
    return false;
}

// Runs on the tap thread, for the first setup and for each later one. On failure it leaves no
// connection behind, so m_connection being null tells run() to try again.
bool X11KeyGrabTap::connectAndGrab()
{
    int screenNumber = 0;
    m_connection = xcb_connect(m_display.empty() ? nullptr : m_display.c_str(), &screenNumber);
    // xcb_connect returns an object even on failure, and that object must still be released with
    // xcb_disconnect.
    if (xcb_connection_has_error(m_connection)) {
        disconnect();
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;

    const X11KeyPositions positions = X11KeyPositions::read(m_connection);
    m_vKeycode = positions.keycode(kKeyCodeV).value_or(0);
    m_numLock = X11Modifiers::read(m_connection).numLock;
    // Without this the server would send a release before every repeated press.
    xcb::Reply<xcb_xkb_per_client_flags_reply_t>(xcb_xkb_per_client_flags_reply(m_connection,
        xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD,
            XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
            XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));

    bool granted = m_vKeycode != 0;
    X11Modifiers modifiers;
    modifiers.numLock = m_numLock;
    std::vector<xcb_void_cookie_t> cookies;
    // X compares the modifiers of a grab exactly, so each lock state needs its own grab. With Num
    // Lock on Mod2 the masks are 0x04, 0x06, 0x14 and 0x16. The synchronous keyboard mode is what
    // freezes the keyboard at the press until xcb_allow_events.
    for (std::uint16_t locks : modifiers.lockVariants()) {
        cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root,
            static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | locks), m_vKeycode,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
    }
    // The requests are all sent before the first check, so their answers share a round trip. One
    // refused variant fails the whole setup, since otherwise the shortcut would depend on the
    // state of the locks.
    for (auto cookie : cookies) {
        if (xcb::Reply<xcb_generic_error_t>(xcb_request_check(m_connection, cookie)))
            granted = false; // BadAccess: another program holds Ctrl+V
    }
    if (!granted) {
        disconnect();
        return false;
    }

    // A window of the tap's connection, named so the connection can be found (tests, xlsclients).
    const std::uint32_t marker = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, marker, m_root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string name = threadName();
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, marker, XCB_ATOM_WM_NAME,
        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(name.size()), name.data());
    xcb_flush(m_connection);
    m_markerWindow.store(marker);
    // A new connection holds no active grab, so state left from the previous one must not make the
    // next press look like a repeat.
    m_grabActive = false;
    m_vDown = false;
    m_own.listen(m_vKeycode);
    m_listening.store(true);
    return true;
}

// Closing the connection makes the server drop its grabs and the marker window. Works without a
// connection too, so run() can call it at its end in any state.
void X11KeyGrabTap::disconnect()
{
    m_listening.store(false);
    m_markerWindow.store(0);
    m_own.listen(0);
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

TaskHandle X11KeyGrabTap::after(Duration delay, std::function<void()> work)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard guard(m_timerMutex);
        m_timers.push_back(
            { std::chrono::steady_clock::now() + delay, cancelled, std::move(work) });
    }
    // The thread may be asleep with a timeout computed before this timer existed; waking it makes
    // it compute a new one.
    wake();
    return TaskHandle(cancelled);
}

// Runs timers that are due, earliest first, and returns the poll timeout until the next: -1 for
// none, else at least 1 ms. The work runs with the lock released, so it may call after() itself.
int X11KeyGrabTap::runDueTimers()
{
    for (;;) {
        std::function<void()> work;
        int timeout = -1;
        {
            std::lock_guard guard(m_timerMutex);
            std::erase_if(m_timers, [](const Timer& t) { return t.cancelled->load(); });
            if (m_timers.empty())
                return -1;
            auto next = std::min_element(m_timers.begin(), m_timers.end(),
                [](const Timer& a, const Timer& b) { return a.due < b.due; });
            const auto now = std::chrono::steady_clock::now();
            if (next->due > now) {
                // Rounded up so that poll does not wake just before the due time and spin: 0.3 ms
                // left becomes 1 ms, 20.2 ms becomes 21 ms.
                const auto wait
                    = std::chrono::ceil<std::chrono::milliseconds>(next->due - now).count();
                timeout = static_cast<int>(std::max<long long>(wait, 1));
            } else {
                work = std::move(next->work);
                // Marks the timer as spent, so the next pass erases it along with the cancelled
                // ones.
                next->cancelled->store(true);
            }
        }
        if (!work)
            return timeout;
        work();
    }
}

void X11KeyGrabTap::run()
{
    using namespace std::chrono_literals;
    auto retry = 500ms;
    while (!m_stop.load()) {
        if (m_connection && xcb_connection_has_error(m_connection)) {
            disconnect();
            m_sink->sourceInterrupted("connectionLost");
        }
        int timeout = runDueTimers();
        if (!m_connection) {
            if (connectAndGrab()) {
                // A setup repeated after a change of the keyboard map counts here as well, because
                // it also passes through disconnect().
                m_reconnections.fetch_add(1);
                retry = 500ms;
                continue;
            }
            // The server is gone or another program took Ctrl+V: try again later.
            timeout = timeout < 0 ? static_cast<int>(retry.count())
                                  : std::min(timeout, static_cast<int>(retry.count()));
            // The pause doubles with each failed pass: 500, 1000, 2000, 4000, then 8000 ms. A
            // timer due earlier shortens the sleep.
            retry = std::min(retry * 2, std::chrono::milliseconds(8000));
        } else {
            // dispatch() may close the connection, so the pointer is tested again before each
            // event.
            while (m_connection) {
                xcb::Reply<xcb_generic_event_t> event(xcb_poll_for_event(m_connection));
                if (!event)
                    break;
                dispatch(event.get());
            }
            if (!m_connection || xcb_connection_has_error(m_connection))
                continue;
            xcb_flush(m_connection);
            // Computed again because handling the events may have added or cancelled timers since
            // the first call.
            timeout = runDueTimers();
            // A timer's work (the paste) may have waited for replies, and events read meanwhile
            // are queued already: poll(2) would not see them.
            if (xcb::Reply<xcb_generic_event_t> queued(xcb_poll_for_queued_event(m_connection));
                queued) {
                dispatch(queued.get());
                continue;
            }
        }
        pollfd fds[2] = { { m_wakeFd, POLLIN, 0 }, { -1, POLLIN, 0 } };
        if (m_connection)
            fds[1].fd = xcb_get_file_descriptor(m_connection);
        ::poll(fds, m_connection ? 2 : 1, timeout);
        std::uint64_t drained;
        while (::read(m_wakeFd, &drained, sizeof drained) > 0) { }
    }
    if (m_connection) {
        xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
        xcb_flush(m_connection);
    }
    disconnect();
}

void X11KeyGrabTap::dispatch(void* generic)
{
    auto* event = static_cast<xcb_generic_event_t*>(generic);
    // Masks off the top bit, which marks events sent by SendEvent, to leave the plain event code.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_POINTER)
            return;
        // A new keyboard map may put V or Num Lock elsewhere: grab again from scratch.
        xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
        xcb_flush(m_connection);
        disconnect();
        return;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    X11Modifiers modifiers;
    modifiers.numLock = m_numLock;
    const bool isV = key->detail == m_vKeycode;
    KeyEvent keyEvent;
    keyEvent.keyCode = isV ? kKeyCodeV : 0xFFFF; // no other key is grabbed
    keyEvent.flags = modifiers.flags(key->state);

    if (type == XCB_KEY_RELEASE) {
        keyEvent.type = KeyEvent::Type::keyUp;
        if (isV) {
            // The server ends the grab with the key's release.
            m_vDown = false;
            m_grabActive = false;
        }
        m_sink->handle(keyEvent);
        return;
    }

    keyEvent.type = KeyEvent::Type::keyDown;
    const bool frozen = !m_grabActive; // this press activated the grab and waits for the answer
    keyEvent.autoRepeat = isV && m_vDown;
    // take() comes last so that a repeat or another key does not use up an announcement meant for
    // the next fresh press of V.
    keyEvent.synthetic = isV && !keyEvent.autoRepeat && m_own.take(key->detail);
    const KeyVerdict verdict = m_sink->handle(keyEvent);
    if (!frozen) {
        // Under an active grab there is nowhere to hand an event back to.
        m_vDown = m_vDown || isV;
        return;
    }
    if (verdict == KeyVerdict::swallow) {
        m_grabActive = true;
        m_vDown = isV;
        xcb_allow_events(m_connection, XCB_ALLOW_ASYNC_KEYBOARD, key->time);
    } else {
        // The press goes to the application that would have had it; its repeats activate the
        // grab again and come back here, its release goes to that application.
        m_vDown = false;
        xcb_allow_events(m_connection, XCB_ALLOW_REPLAY_KEYBOARD, key->time);
    }
    // The keyboard stays frozen until the server receives the answer, so it must not linger in the
    // output buffer.
    xcb_flush(m_connection);
}

} // namespace wf
