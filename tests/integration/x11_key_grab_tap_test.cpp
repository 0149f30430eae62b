// The hold gesture on a real X server with openbox: keys pressed through XTEST as a keyboard
// would, a real target application (a Qt line edit in another process) that reports what it
// receives and pastes the clipboard as any program does.
#include "core/base/notification_center.h"
#include "core/config/settings.h"
#include "core/input/hotkey.h"
#include "core/input/hotkey_tap.h"
#include "core/input/permission_gate.h"
#include "integration/desktop_support.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/x11_event_access.h"
#include "platform/linux/x11_front_application.h"
#include "platform/linux/x11_key_grab_tap.h"
#include "platform/linux/x11_paste_synthesizer.h"
#include "platform/linux/xcb_hotkey_grab.h"
#include "support/memory_defaults.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace wf {
namespace {

using namespace std::chrono_literals;

// Key codes of Xvfb's default (evdev) keyboard map.
constexpr std::uint8_t kCtrl = 37, kShift = 50, kAlt = 64, kV = 55, kCapsLock = 66, kNumLock = 77,
                       kSpace = 65, kK = 45, kF5 = 71;
// Modifier bits as Qt numbers them, not as X state masks do. They are compared with the
// hexadecimal field the target prints, so 0x06000000 there means Ctrl and Shift together.
constexpr unsigned kQtShift = 0x02000000, kQtCtrl = 0x04000000;

// Presses keys through XTEST on a connection of the test's own, as the keyboard would.
class Keyboard {
public:
    Keyboard() { m_connection = xcb_connect(nullptr, nullptr); }
    ~Keyboard() { xcb_disconnect(m_connection); }
    void down(std::uint8_t key) { fake(XCB_KEY_PRESS, key); }
    void up(std::uint8_t key) { fake(XCB_KEY_RELEASE, key); }
    void tap(std::uint8_t key)
    {
        down(key);
        up(key);
    }
    xcb_connection_t* connection() const { return m_connection; }

private:
    // Queues the fake event, then asks for the input focus and waits for the answer. The server
    // handles one connection's requests in order, so the reply both flushes the event and proves
    // it was processed before the next key or any other request follows. The reply itself is of no
    // interest, but the caller owns it and must free it.
    void fake(std::uint8_t type, std::uint8_t key)
    {
        xcb_test_fake_input(m_connection, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    xcb_connection_t* m_connection;
};

// Another application: see paste_target_window.cpp.
class TargetWindow {
public:
    // Succeeds only once the process runs and has printed its window id; 0 stands for "not
    // reported yet", so window() is usable only after this returned true.
    bool start(const QString& windowClass)
    {
        m_process.start(WRENFOLD_TEST_PASTE_TARGET, { windowClass });
        return m_process.waitForStarted(5000) && test::waitUntil([&] {
            read();
            return m_window != 0;
        });
    }
    // Waits after the kill so that the process is gone before its QProcess is destroyed.
    ~TargetWindow()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    std::uint32_t window() const { return m_window; }
    QString text()
    {
        read();
        return m_text;
    }
    // Presses of the V key (any case) received so far, with their Qt modifiers.
    std::vector<unsigned> vPresses()
    {
        read();
        return m_vPresses;
    }

private:
    // Consumes complete lines only; a half-written one stays buffered for the next call. A "text"
    // line replaces the previous text, while "press" lines accumulate over the target's lifetime.
    // For example, "press 76 4000000" appends 0x04000000, which is kQtCtrl.
    void read()
    {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
            const QStringList parts = line.split(' ');
            if (parts[0] == "window")
                m_window = parts.value(1).toUInt();
            else if (parts[0] == "text")
                m_text = line.mid(5);
            else if (parts[0] == "press" && (parts.value(1) == "76" || parts.value(1) == "56"))
                m_vPresses.push_back(parts.value(2).toUInt(nullptr, 16));
        }
    }
    QProcess m_process;
    std::uint32_t m_window = 0;
    QString m_text;
    std::vector<unsigned> m_vPresses;
};

class KeyTapTest : public ::testing::Test {
protected:
    // A skip here leaves the members after it unset. The test body is then not run, but TearDown
    // still is, and resetting empty pointers does nothing.
    void SetUp() override
    {
        std::string why;
        if (!test::desktopApp(&why))
            GTEST_SKIP() << why;
        queue = std::make_unique<QtMainQueue>();
        front = std::make_unique<X11FrontApplication>();
        paste = std::make_unique<X11PasteSynthesizer>(*queue);
        if (!paste->isAvailable())
            GTEST_SKIP() << "the X server offers no XTEST";
        // The same object goes to the key source in startTap, so the synthesizer and the source
        // share it.
        paste->setOwnKeyPresses(&own);
        // Looks the setting up whenever it is called, so a list that a test stores after SetUp can
        // still take effect.
        paste->setExtraTerminalClasses(
            [this] { return defaults.string(settings_key::terminalApps).value_or(""); });
    }
    void TearDown() override
    {
        source.reset(); // its thread delivers to the tap
        tap.reset();
    }

    // Builds the source before the tap, which refers to it, and sets the callbacks before start()
    // so that they are in place for the first key. Settings a test depends on, such as the
    // excluded applications, are stored before this call.
    void startTap()
    {
        source = std::make_unique<X11KeyGrabTap>(own);
        tap = std::make_unique<HotkeyTap>(
            settings, *source, *queue, [this] { paste->postPasteNow(); },
            [this] { return front->cachedBundleID(); }, std::string("Wrenfold-integration-test"));
        tap->onHoldBegan = [this](double) { record("began"); };
        tap->onHoldCancelled = [this] { record("cancelled"); };
        tap->onLongPress = [this] { record("long"); };
        tap->onReleaseWhilePopup = [this] { record("release"); };
        ASSERT_TRUE(tap->start()) << "Ctrl+V could not be grabbed";
    }

    // Waits for two separate views of the active window: the synthesizer's, and the cached class
    // that the tap is given to identify the front application. Keys pressed before both agree
    // could be judged against the previous window.
    void startTarget(const QString& windowClass)
    {
        ASSERT_TRUE(target.start(windowClass));
        ASSERT_TRUE(test::waitUntil([&] { return paste->activeWindow() == target.window(); }))
            << "the target's window never became active";
        ASSERT_TRUE(
            test::waitUntil([&] { return front->cachedBundleID() == windowClass.toStdString(); }));
        QGuiApplication::clipboard()->setText("hello");
        test::settle(100ms);
    }

    // Also checks that the callback arrived on the main thread. The list has no lock, so it relies
    // on that.
    void record(const char* what)
    {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        calls.push_back(what);
    }
    // Tells only whether the callback happened at least once; tests that care about order or
    // repetition compare the whole list.
    bool called(const std::string& what) const
    {
        return std::find(calls.begin(), calls.end(), what) != calls.end();
    }

    // Ctrl+V as a hand does it: Ctrl goes up a moment after V. (Released within the paste's own
    // millisecond, Ctrl would be seen held and then missing when the paste arrives.)
    void quickPaste()
    {
        keys.down(kCtrl);
        keys.down(kV);
        keys.up(kV);
        test::settle(30ms);
        keys.up(kCtrl);
    }

    MemoryDefaults defaults;
    NotificationCenter notifications;
    // Built from the two members above, which therefore have to be declared before it.
    Settings settings { defaults, notifications };
    std::unique_ptr<QtMainQueue> queue;
    std::unique_ptr<X11FrontApplication> front;
    std::unique_ptr<X11PasteSynthesizer> paste;
    X11OwnKeyPresses own;
    std::unique_ptr<HotkeyTap> tap;
    // Declared after the tap and the shared key presses, so it is also destroyed before them.
    std::unique_ptr<X11KeyGrabTap> source;
    Keyboard keys;
    TargetWindow target;
    std::vector<std::string> calls;
};

// X matches a key grab against the exact modifier state, locks included, so Ctrl+V with Caps Lock
// on is a different combination from plain Ctrl+V. The four cases cover each mix of the two locks.
TEST_F(KeyTapTest, QuickPressPastesExactlyOnceWhateverTheLocks)
{
    startTap();
    startTarget("PasteTarget");
    struct Case {
        const char* locks;
        std::vector<std::uint8_t> toggle;
    };
    // Grows by one "hello" per case because the target's text is never cleared: 5 characters after
    // the first case, 20 after the last.
    QString expected;
    for (const Case& c : { Case { "none", {} }, Case { "Caps Lock", { kCapsLock } },
             Case { "Num Lock", { kNumLock } }, Case { "both", { kCapsLock, kNumLock } } }) {
        for (auto key : c.toggle)
            keys.tap(key);
        calls.clear();
        quickPaste();
        expected += "hello";
        EXPECT_TRUE(test::waitUntil([&] { return target.text() == expected; }, 3s))
            << c.locks << ": the target has \"" << target.text().toStdString() << "\"";
        // The wait above ends as soon as the text matches, so a second paste could still be on its
        // way. This pause gives it time to show.
        test::settle(300ms);
        EXPECT_EQ(target.text(), expected) << c.locks << ": pasted more than once";
        EXPECT_EQ(calls, (std::vector<std::string> { "began", "cancelled" })) << c.locks;
        // Toggles the same locks back, so the next case starts with none on.
        for (auto key : c.toggle)
            keys.tap(key);
    }
    // Four cases with one paste each. A fifth press would mean that the physical V, or a second
    // synthetic one, got through as well.
    EXPECT_EQ(target.vPresses().size(), 4u) << "the target saw other V presses than the pastes";
}

TEST_F(KeyTapTest, CtrlReleasedBeforeVStillPastes)
{
    startTap();
    startTarget("PasteTarget");
    keys.down(kCtrl);
    keys.down(kV);
    // Ctrl goes up while V is still down, the reverse of quickPaste, and the gesture must still
    // end in exactly one paste.
    keys.up(kCtrl);
    keys.up(kV);
    EXPECT_TRUE(test::waitUntil([&] { return target.text() == "hello"; }, 3s));
    test::settle(200ms);
    EXPECT_EQ(target.text(), "hello");
}

TEST_F(KeyTapTest, LongHoldGivesTheTargetNoVAndRaisesTheLongPress)
{
    startTap();
    startTarget("PasteTarget");
    keys.down(kCtrl);
    keys.down(kV);
    // Held into the keyboard's auto-repeat (660 ms on Xvfb).
    test::settle(1200ms);
    EXPECT_TRUE(called("long"));
    keys.up(kV);
    keys.up(kCtrl);
    EXPECT_TRUE(test::waitUntil([&] { return called("release"); }, 2s));
    test::settle(200ms);
    // Comparing the whole list also proves that no "cancelled" came, the callback seen when a
    // quick press ends in a paste.
    EXPECT_EQ(calls, (std::vector<std::string> { "began", "long", "release" }));
    EXPECT_TRUE(target.vPresses().empty());
    EXPECT_TRUE(target.text().isEmpty());
}

TEST_F(KeyTapTest, OtherChordsAndExcludedApplicationsGetTheirOwnKeys)
{
    defaults.setValue(settings_key::holdDisabledApps, std::string("Excluded"));
    startTap();
    startTarget("Excluded");
    keys.down(kCtrl);
    keys.down(kShift);
    keys.tap(kV);
    keys.up(kShift);
    ASSERT_TRUE(test::waitUntil([&] { return target.vPresses().size() == 1; }, 2s));
    // Masked so that other modifier bits cannot affect the comparison.
    EXPECT_EQ(target.vPresses()[0] & (kQtCtrl | kQtShift), kQtCtrl | kQtShift);

    // Held past the threshold and into the keyboard's auto-repeat (660 ms on Xvfb) in an
    // excluded application: its own press and repeats arrive.
    keys.down(kV);
    test::settle(1200ms);
    keys.up(kV);
    keys.up(kCtrl);
    // One press comes from the Shift chord above and one from this hold, so reaching four takes at
    // least two auto-repeats.
    EXPECT_TRUE(test::waitUntil([&] { return target.vPresses().size() >= 4; }, 2s))
        << target.vPresses().size();
    // The message is evaluated only when the check fails, and then the list has a first element.
    EXPECT_TRUE(calls.empty()) << calls.front();
}

TEST_F(KeyTapTest, TerminalGetsCtrlShiftV)
{
    startTap();
    struct Case {
        QString windowClass;
        std::string extra;
    };
    // XTerm has to be recognised with an empty setting, while Hyper relies on the user's list,
    // whose lower-case entry must match the capitalised class.
    for (const Case& c : { Case { "XTerm", "" }, Case { "Hyper", "hyper" } }) {
        defaults.setValue(settings_key::terminalApps, c.extra);
        // A fresh process per case, so its first V press belongs to this case's paste.
        TargetWindow terminal;
        ASSERT_TRUE(terminal.start(c.windowClass));
        ASSERT_TRUE(test::waitUntil([&] { return paste->activeWindow() == terminal.window(); }));
        // Active for the window manager is not yet focused for Qt in the other process.
        test::settle(200ms);
        quickPaste();
        ASSERT_TRUE(test::waitUntil([&] { return !terminal.vPresses().empty(); }, 3s))
            << c.windowClass.toStdString();
        EXPECT_EQ(terminal.vPresses()[0] & (kQtCtrl | kQtShift), kQtCtrl | kQtShift)
            << c.windowClass.toStdString();
    }
}

TEST_F(KeyTapTest, LostConnectionIsCountedAndTheGrabComesBack)
{
    startTap();
    startTarget("PasteTarget");
    const std::uint32_t marker = source->markerWindow();
    ASSERT_NE(marker, 0u);
    // Killing the client that owns a window closes that client's whole connection, which here is
    // the key source's. The id must not be 0, since X gives that value another meaning in this
    // request.
    xcb_kill_client(keys.connection(), marker);
    // This request has no reply to wait for, so it has to be flushed explicitly.
    xcb_flush(keys.connection());
    ASSERT_TRUE(test::waitUntil([&] { return source->reconnections() == 1; }, 5s));
    EXPECT_EQ(tap->disabledCount(), 1);
    // A counted reconnection alone does not show that the keys are grabbed again; a complete paste
    // does.
    quickPaste();
    EXPECT_TRUE(test::waitUntil([&] { return target.text() == "hello"; }, 3s));
}

TEST_F(KeyTapTest, GateWaitsWhileAnotherProgramHoldsCtrlVAndGrantsSoonAfter)
{
    // Another program's grab of Ctrl+V (Num Lock on is enough to clash with one variant).
    Keyboard other;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.connection())).data->root;
    xcb_grab_key(other.connection(), 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_2, kV,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Waits until the server has processed the grab, so it is in place before the tap tries its
    // own.
    std::free(xcb_get_input_focus_reply(
        other.connection(), xcb_get_input_focus(other.connection()), nullptr));

    // Set up by hand instead of through startTap, which asserts that the first start succeeds;
    // here it must fail. Nothing is pasted, so the callbacks are empty.
    source = std::make_unique<X11KeyGrabTap>(own);
    tap = std::make_unique<HotkeyTap>(
        settings, *source, *queue, [] {}, [] { return std::nullopt; }, std::nullopt);
    X11EventAccess access([this] { return source->isListening(); });
    EXPECT_EQ(EventAccess::missingNow(access),
        std::vector<EventAccess::Missing> { EventAccess::Missing::inputMonitoring });
    PermissionGate gate(
        *queue, [&] { return EventAccess::missingNow(access).empty(); },
        [this] { return tap->start(); });
    std::vector<PermissionGate::State> changes;
    gate.onChange = [&](PermissionGate::State s) { changes.push_back(s); };
    gate.startPolling(1s);
    // Longer than the 1 s interval, so at least one poll falls into it. The single "waiting" below
    // shows that repeated failures are not reported again.
    test::settle(1500ms);
    EXPECT_EQ(changes, std::vector<PermissionGate::State> { PermissionGate::State::waiting });
    EXPECT_FALSE(tap->isRunning());

    xcb_ungrab_key(other.connection(), kV, root, XCB_MOD_MASK_ANY);
    xcb_flush(other.connection());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(
        test::waitUntil([&] { return gate.state() == PermissionGate::State::granted; }, 3s));
    // One full poll interval of 1000 ms plus 300 ms of slack.
    EXPECT_LE(clock.elapsed(), 1300);
    EXPECT_TRUE(source->isListening());
    EXPECT_FALSE(gate.isPolling());
}

TEST(HotkeyGrabTest, RegisteredPressedReplacedAndRefusedWhenTaken)
{
    std::string why;
    if (!test::desktopApp(&why))
        GTEST_SKIP() << why;
    Keyboard keys;
    XcbHotkeyGrab grab;
    HotkeyCenter center(grab);
    grab.onPressed = [&] { center.pressed(); };
    int presses = 0;
    center.onTrigger = [&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++presses;
    };
    // Presses the chord in order and releases it in reverse, so the modifiers enclose the key. The
    // pause lets the trigger arrive, and also gives an unwanted one time to appear before a count
    // is checked.
    auto press = [&](std::vector<std::uint8_t> chord) {
        for (auto key : chord)
            keys.down(key);
        for (auto it = chord.rbegin(); it != chord.rend(); ++it)
            keys.up(*it);
        test::settle(200ms);
    };

    ASSERT_TRUE(center.registerHotkey(Hotkey { 49, 0x900 })); // Ctrl+Alt+Space
    press({ kCtrl, kAlt, kSpace });
    EXPECT_EQ(presses, 1);
    // Num Lock is on only for the next chord; the second tap turns it off again.
    keys.tap(kNumLock);
    press({ kCtrl, kAlt, kSpace });
    keys.tap(kNumLock);
    EXPECT_EQ(presses, 2) << "Num Lock on hid the hotkey";

    ASSERT_TRUE(center.registerHotkey(Hotkey { 40, 0x900 })); // Ctrl+Alt+K
    press({ kCtrl, kAlt, kSpace });
    EXPECT_EQ(presses, 2) << "the replaced hotkey still fired";
    press({ kCtrl, kAlt, kK });
    EXPECT_EQ(presses, 3);

    // Another program holds Super+F5.
    Keyboard other;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.connection())).data->root;
    xcb_grab_key(
        other.connection(), 0, root, XCB_MOD_MASK_4, kF5, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    std::free(xcb_get_input_focus_reply(
        other.connection(), xcb_get_input_focus(other.connection()), nullptr));
    // A refusal also drops the earlier registration, so the center is left with no hotkey and the
    // count stays at 3 when Ctrl+Alt+K is pressed again.
    EXPECT_FALSE(center.registerHotkey(Hotkey { 96, 0x1000 }));
    EXPECT_FALSE(center.registered());
    press({ kCtrl, kAlt, kK });
    EXPECT_EQ(presses, 3) << "a refused registration left the old hotkey behind";
}

} // namespace
} // namespace wf
