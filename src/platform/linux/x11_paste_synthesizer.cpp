/*
 * Sends a paste key chord to another program's window over a private xcb connection, first giving
 * that window the focus back if needed. The recorded window id moves from `m_remembered` into a
 * `Pending` object, which the delayed task and the activation polls share until `postPasteNow`
 * runs. `m_pending` names the current paste, and a callback holding another object gives up.
 * `postPasteNow` needs none of that state: it reads the keyboard map, the held keys and the
 * target's class afresh, then fakes the key events. Without a connection or XTEST it posts nothing
 * and returns false.
 */
#include "platform/linux/x11_paste_synthesizer.h"

#include "core/config/log.h"
#include "core/input/paste_target.h"
#include "platform/linux/x11_key_grab_tap.h"
#include "platform/linux/xcb_support.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace wf {

namespace {

// Lower-case v, the symbol of the key without Shift, which is what the first pass of `keycodeIn`
// looks for.
constexpr std::uint32_t kKeysymV = 0x0076; // XK_v
constexpr std::uint32_t kKeysymControlL = 0xffe3; // XK_Control_L
constexpr std::uint32_t kKeysymShiftL = 0xffe1; // XK_Shift_L
// Index of the Shift, Lock and Control rows in the modifier mapping.
constexpr int kShiftRow = 0;
constexpr int kLockRow = 1;
constexpr int kControlRow = 2;

// Reads the first 32-bit item of a window property. A window that is gone gives no reply; a
// missing property or one of another type gives a reply without a value, which the format and
// length check turns into nullopt. The length argument 1 counts 4-byte units.
std::optional<std::uint32_t> cardinalProperty(
    xcb_connection_t* connection, std::uint32_t window, std::uint32_t property, std::uint32_t type)
{
    auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<std::uint32_t> value;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// The key code in the keyboard map `reply` (which starts at `first`) whose unshifted symbol is
// `keysym`, else the first one that has it at any level or group. 0 when no key produces it.
std::uint8_t keycodeIn(
    const xcb_get_keyboard_mapping_reply_t* reply, std::uint8_t first, std::uint32_t keysym)
{
    // A map with zero symbols per key would make the division below fail.
    if (!reply || reply->keysyms_per_keycode == 0)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perKey = reply->keysyms_per_keycode;
    const int count = xcb_get_keyboard_mapping_keysyms_length(reply) / perKey;
    // The first pass looks at column 0 only, so a key that gives the symbol unshifted beats an
    // earlier key that has it at another level. With `first` 8 and 4 symbols per key, a match at
    // index 188 is key 47, column 0, and gives key code 55.
    for (int pass = 0; pass < 2; ++pass) {
        const int columns = pass == 0 ? 1 : perKey;
        for (int key = 0; key < count; ++key) {
            for (int column = 0; column < columns; ++column) {
                if (syms[key * perKey + column] == keysym)
                    return static_cast<std::uint8_t>(first + key);
            }
        }
    }
    return 0;
}

// The event may sit in xcb's buffer after this returns; the round trip at the end of
// `postPasteNow` makes sure it goes out.
void fakeKey(xcb_connection_t* connection, std::uint8_t type, std::uint8_t keycode)
{
    xcb_test_fake_input(connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

} // namespace

// One paste waiting to be posted. Its address is its identity: callbacks compare their own pointer
// with `m_pending` to learn whether a later `postPaste` replaced them.
struct X11PasteSynthesizer::Pending {
    std::optional<std::uint32_t> target;
    std::chrono::steady_clock::time_point deadline;
    TaskHandle task;
};

X11PasteSynthesizer::X11PasteSynthesizer(MainQueue& mainQueue, const char* display)
    : m_mainQueue(mainQueue)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display, &screenNumber);
    // xcb_connect returns an object even on failure, and that object must be released too. The
    // null pointer set here is what the other methods test for.
    if (xcb_connection_has_error(m_connection)) {
        log::warning("paste synthesis unavailable: no X display");
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.data ? it.data->root : 0;
    const auto atoms
        = xcb::intern(m_connection, { "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "WM_CLASS" });
    m_activeWindowAtom = atoms[0];
    m_pidAtom = atoms[1];
    m_classAtom = atoms[2];

    // Any reply counts as XTEST being there; the version in it is not compared.
    auto cookie = xcb_test_get_version(m_connection, 2, 2);
    xcb_test_get_version_reply_t* reply = xcb_test_get_version_reply(m_connection, cookie, nullptr);
    m_hasXTest = reply != nullptr;
    std::free(reply);
    if (!m_hasXTest)
        log::warning("paste synthesis unavailable: the X server has no XTEST extension");
}

X11PasteSynthesizer::~X11PasteSynthesizer()
{
    // The queued callbacks use `this`, so a waiting one must not outlive the object.
    if (m_pending)
        m_pending->task.cancel();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11PasteSynthesizer::isAvailable() const
{
    return m_connection && m_hasXTest;
}

std::optional<std::uint32_t> X11PasteSynthesizer::activeWindow() const
{
    if (!m_connection || m_activeWindowAtom == XCB_ATOM_NONE)
        return std::nullopt;
    // A window manager may report window 0 when nothing is active. That becomes nullopt, so
    // callers never take 0 for a window.
    auto window = cardinalProperty(m_connection, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW);
    if (window && *window == XCB_WINDOW_NONE)
        return std::nullopt;
    return window;
}

bool X11PasteSynthesizer::isOwnWindow(std::uint32_t window) const
{
    // A window that does not state its process id counts as another program's.
    const auto pid = cardinalProperty(m_connection, window, m_pidAtom, XCB_ATOM_CARDINAL);
    return pid && *pid == static_cast<std::uint32_t>(::getpid());
}

bool X11PasteSynthesizer::windowExists(std::uint32_t window) const
{
    // The server answers a request about a destroyed window with an error, which shows here as a
    // null reply.
    auto cookie = xcb_get_window_attributes(m_connection, window);
    xcb_get_window_attributes_reply_t* reply
        = xcb_get_window_attributes_reply(m_connection, cookie, nullptr);
    const bool exists = reply != nullptr;
    std::free(reply);
    return exists;
}

void X11PasteSynthesizer::rememberFrontWindow()
{
    const auto window = activeWindow();
    // Our own picker or menu in front means the user's window was recorded before it opened.
    if (window && !isOwnWindow(*window))
        m_remembered = window;
}

std::optional<std::uint32_t> X11PasteSynthesizer::rememberedWindow() const
{
    return m_remembered;
}

void X11PasteSynthesizer::requestActivation(std::uint32_t window) const
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_activeWindowAtom;
    // Source indication 2 ("pager"): window managers apply focus-stealing prevention to
    // requests of ordinary applications (1) and would only mark the window as urgent.
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = 0;
    // The message names the target window but goes to the root, with the event masks through which
    // a window manager receives such requests.
    xcb_send_event(m_connection, 0, m_root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
}

void X11PasteSynthesizer::postPaste(Duration delay)
{
    if (m_pending)
        m_pending->task.cancel();
    auto pending = std::make_shared<Pending>();
    // The record is taken now, not when the task runs, so a window recorded during the delay
    // belongs to the next paste.
    pending->target = std::exchange(m_remembered, std::nullopt);
    m_pending = pending;
    pending->task = m_mainQueue.after(delay, [this, pending] {
        if (m_pending != pending)
            return;
        const auto target = pending->target;
        // Nothing to re-activate: paste straight away. The order of the tests matters, since
        // `windowExists` needs a connection and a target that is set.
        if (!m_connection || !target || !windowExists(*target) || activeWindow() == target) {
            m_pending.reset();
            postPasteNow();
            return;
        }
        requestActivation(*target);
        pending->deadline = std::chrono::steady_clock::now() + kActivationTimeout;
        waitForActivation(pending);
    });
}

void X11PasteSynthesizer::waitForActivation(std::shared_ptr<Pending> pending)
{
    // Each poll queues the next one instead of blocking, so the main thread stays free in between.
    // The deadline is set once, before the first poll: at 10 ms a step and 500 ms in all, that is
    // about 50 polls at most.
    pending->task = m_mainQueue.after(kActivationPoll, [this, pending] {
        if (m_pending != pending)
            return;
        if (activeWindow() != pending->target
            && std::chrono::steady_clock::now() < pending->deadline) {
            waitForActivation(pending);
            return;
        }
        if (activeWindow() != pending->target)
            log::warning("paste target window did not become active; pasting into the focus");
        m_pending.reset();
        postPasteNow();
    });
}

std::optional<std::string> X11PasteSynthesizer::targetClass() const
{
    if (!m_connection)
        return std::nullopt;
    std::optional<std::uint32_t> window = activeWindow();
    if (!window) {
        auto* focus
            = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        if (focus && focus->focus != XCB_WINDOW_NONE && focus->focus != m_root)
            window = focus->focus;
        std::free(focus);
    }
    if (!window)
        return std::nullopt;
    // The length is in 4-byte units, so up to 1024 bytes are read.
    auto cookie = xcb_get_property(m_connection, 0, *window, m_classAtom, XCB_ATOM_STRING, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    // "instance\0class\0"
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    // Built with an explicit length, because the value contains NULs that would otherwise end the
    // string early.
    const std::string value(data, static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    // For "xterm\0XTerm\0" the split is at 5, the rest from 6 is "XTerm\0", and cutting at its NUL
    // leaves "XTerm". A missing final NUL is accepted.
    const auto split = value.find('\0');
    if (split == std::string::npos)
        return std::nullopt;
    std::string windowClass = value.substr(split + 1);
    if (const auto end = windowClass.find('\0'); end != std::string::npos)
        windowClass.resize(end);
    if (windowClass.empty())
        return std::nullopt;
    return windowClass;
}

bool X11PasteSynthesizer::postPasteNow()
{
    if (!isAvailable())
        return false;
    // Held from reading the pressed keys until the chord is released, so a concurrent paste cannot
    // mistake the Control faked here for one the user holds.
    std::lock_guard lock(m_postMutex);
    // The keyboard map can change at any time (layout switch), so it is read for every paste.
    // The requests go out together and are answered in the round trips of `targetClass`: the
    // short press of the key tap waits for this.
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const std::uint8_t first = setup->min_keycode;
    // The count includes both ends: key codes 8 to 255 make 248.
    const auto mapCookie = xcb_get_keyboard_mapping(
        m_connection, first, static_cast<std::uint8_t>(setup->max_keycode - first + 1));
    const auto keymapCookie = xcb_query_keymap(m_connection);
    const auto modCookie = xcb_get_modifier_mapping(m_connection);
    const auto windowClass = targetClass();

    auto* map = xcb_get_keyboard_mapping_reply(m_connection, mapCookie, nullptr);
    const std::uint8_t vKey = keycodeIn(map, first, kKeysymV);
    const std::uint8_t controlKey = keycodeIn(map, first, kKeysymControlL);
    const std::uint8_t shiftKey = keycodeIn(map, first, kKeysymShiftL);
    std::free(map);
    // One bit per key code. If the query fails all bits stay 0, so no key counts as held and the
    // chord presses its own modifiers.
    std::array<std::uint8_t, 32> pressed {};
    if (auto* keymap = xcb_query_keymap_reply(m_connection, keymapCookie, nullptr)) {
        std::memcpy(pressed.data(), keymap->keys, pressed.size());
        std::free(keymap);
    }
    auto* mods = xcb_get_modifier_mapping_reply(m_connection, modCookie, nullptr);
    // A failed map request ends here too, as `keycodeIn` then returns 0. A missing Shift key does
    // not stop the paste: `terminal` stays false and plain Ctrl+V is sent.
    if (vKey == 0 || controlKey == 0) {
        std::free(mods);
        log::warning("paste not posted: the keyboard map has no key for Control or V");
        return false;
    }
    // Terminals read Ctrl+V as a control character; their paste is Ctrl+Shift+V.
    const bool terminal = windowClass && shiftKey != 0
        && PasteTarget::isTerminal(
            *windowClass, m_extraTerminalClasses ? m_extraTerminalClasses() : std::string());
    // Key code 55 is bit 7 of byte 6.
    auto isDown = [&](std::uint8_t key) { return (pressed[key / 8] >> (key % 8)) & 1; };

    bool controlDown = false;
    bool shiftDown = false;
    if (mods) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods);
        const int perRow = mods->keycodes_per_modifier;
        // The mapping is eight rows of `perRow` key codes, so with 4 per row Control takes entries
        // 8 to 11.
        for (int row = 0; row < 8; ++row) {
            for (int i = 0; i < perRow; ++i) {
                const std::uint8_t key = codes[row * perRow + i];
                // Unused places in a row hold 0.
                if (key == 0 || !isDown(key))
                    continue;
                if (row == kControlRow) {
                    controlDown = true;
                } else if (row == kShiftRow && terminal) {
                    shiftDown = true;
                } else if (row != kLockRow) {
                    // Releasing a held Shift or Alt makes the chord exactly Ctrl+V. The key is
                    // not pressed again afterwards: if the user let go meanwhile, a re-press
                    // would leave it stuck down, which is worse than a modifier lost mid-hold.
                    fakeKey(m_connection, XCB_KEY_RELEASE, key);
                }
            }
        }
        std::free(mods);
    }

    // Only modifiers pressed here are released again below. If the user holds Control, a plain
    // paste is just V down and up, and their key stays down.
    const bool pressShift = terminal && !shiftDown;
    if (!controlDown)
        fakeKey(m_connection, XCB_KEY_PRESS, controlKey);
    if (pressShift)
        fakeKey(m_connection, XCB_KEY_PRESS, shiftKey);
    // The hold gesture's grab catches exactly Ctrl+V and must let this one through.
    if (m_own && !terminal)
        m_own->expect(vKey);
    fakeKey(m_connection, XCB_KEY_PRESS, vKey);
    fakeKey(m_connection, XCB_KEY_RELEASE, vKey);
    if (pressShift)
        fakeKey(m_connection, XCB_KEY_RELEASE, shiftKey);
    if (!controlDown)
        fakeKey(m_connection, XCB_KEY_RELEASE, controlKey);
    // A round trip makes sure the server has processed the events before the caller goes on.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // Means the chord was sent, not that the window in front pasted anything.
    return true;
}

} // namespace wf
