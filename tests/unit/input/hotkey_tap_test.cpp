/*
 * Feeds key events to HotkeyTap and checks whether each one is swallowed or passed on, and which
 * callbacks the press leads to. Settings come from in-memory defaults, the front application from
 * a lambda and time from a manual queue, so long holds need no real waiting. The press rules are
 * covered by a table of step strings, each played against a fresh TapFixture whose callbacks write
 * to one log, which makes their order part of the check. Separate tests cover starting,
 * interruptions, slow decisions and the hand-over to the main queue.
 */
#include "core/base/notification_center.h"
#include "core/config/log.h"
#include "core/config/settings.h"
#include "core/input/hotkey_tap.h"
#include "support/manual_key_event_source.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"

#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <thread>

namespace wf {
namespace {

using namespace std::chrono_literals;

// One test thread plays the tap thread and the main thread: events are handled at once, the
// callbacks the tap hands to the main thread run when the queue runs.
class TapFixture {
public:
    // The stored values go into defaults before settings and tap are built, and the callbacks are
    // set before start(), so none is missing once events flow.
    explicit TapFixture(std::map<std::string, DefaultsValue> stored = {})
        : defaults(std::move(stored))
    {
        tap.onHoldBegan = [this](double threshold) {
            // A stream prints the number without trailing zeros: 0.45 gives "began(0.45)" and a
            // threshold of 1000 ms gives "began(1)", the forms the table expects.
            std::ostringstream s;
            s << "began(" << threshold << ")";
            log.push_back(s.str());
        };
        tap.onHoldCancelled = [this] { log.push_back("cancelled"); };
        tap.onLongPress = [this] { log.push_back("long"); };
        tap.onReleaseWhilePopup = [this] { log.push_back("release"); };
        tap.start();
    }

    std::string joinedLog() const
    {
        std::string text;
        for (const auto& entry : log)
            text += (text.empty() ? "" : " ") + entry;
        return text;
    }

    // Members are built in this order and destroyed in reverse. The tap comes last since it is
    // built from settings, source and queue, and its lambdas use log and front.
    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    ManualMainQueue queue;
    ManualKeyEventSource source { queue };
    // Read by the tap's lambda on demand, so changing it in the middle of a press imitates a
    // switch of application. While it is empty, presses are handled as usual.
    std::optional<std::string> front;
    std::vector<std::string> log;
    HotkeyTap tap { settings, source, queue, [this] { log.push_back("paste"); },
        [this] { return front; }, std::string("app.wrenfold.Wrenfold") };
};

constexpr auto kDown = KeyEvent::Type::keyDown;
constexpr auto kUp = KeyEvent::Type::keyUp;
// Ctrl in these tests is the command flag, not key_flag::control.
constexpr std::uint64_t kCtrl = key_flag::command;

// Steps: D Ctrl+V down, R its auto-repeat, U V up (Ctrl still held), u V up without Ctrl,
// L Ctrl+V down with Caps Lock and Num Lock, S Ctrl+Shift+V down, A Ctrl+Alt+V down, N V down
// without Ctrl, Y own synthetic Ctrl+V down, K Ctrl+C down, t 100 ms pass, C the picker
// closes, F:<id> another application comes to the front, | a mark in the callback log.
struct TapCase {
    const char* name;
    const char* steps;
    const char* verdicts; // one letter per key event: s swallowed, p passed
    const char* callbacks;
    std::map<std::string, DefaultsValue> stored = {};
    std::optional<std::string> front = std::nullopt;
};

class HotkeyTapTableTest : public ::testing::TestWithParam<TapCase> { };

// Plays the steps one by one. A step either makes a key event, which adds one letter to the
// verdicts, or changes something else, which adds none, so a row needs as many verdict letters as
// it has key steps.
TEST_P(HotkeyTapTableTest, DecidesEveryEventAndReportsTheHold)
{
    const TapCase& c = GetParam();
    TapFixture f(c.stored);
    f.front = c.front;
    std::string verdicts;
    std::istringstream steps(c.steps);
    std::string step;
    while (steps >> step) {
        std::optional<KeyEvent> event;
        switch (step[0]) {
        case 'D':
            event = KeyEvent { kDown, kKeyCodeV, kCtrl };
            break;
        case 'R':
            event = KeyEvent { kDown, kKeyCodeV, kCtrl, true };
            break;
        case 'U':
            event = KeyEvent { kUp, kKeyCodeV, kCtrl };
            break;
        case 'u':
            event = KeyEvent { kUp, kKeyCodeV, 0 };
            break;
        case 'L':
            event = KeyEvent { kDown, kKeyCodeV,
                kCtrl | key_flag::alphaShift | key_flag::numericPad };
            break;
        case 'S':
            event = KeyEvent { kDown, kKeyCodeV, kCtrl | key_flag::shift };
            break;
        case 'A':
            event = KeyEvent { kDown, kKeyCodeV, kCtrl | key_flag::option };
            break;
        case 'N':
            event = KeyEvent { kDown, kKeyCodeV, 0 };
            break;
        case 'Y':
            event = KeyEvent { kDown, kKeyCodeV, kCtrl, false, true };
            break;
        case 'K':
            event = KeyEvent { kDown, 8, kCtrl };
            break;
        case 't':
            f.queue.advance(100ms);
            break;
        case 'C':
            f.tap.popupClosed();
            break;
        case 'F':
            // Drops the leading "F:". The id must hold no space, because steps are split at white
            // space.
            f.front = step.substr(2);
            break;
        case '|':
            f.log.push_back("|");
            break;
        default:
            FAIL() << "unknown step " << step;
        }
        if (event)
            verdicts += f.source.send(*event) == KeyVerdict::swallow ? 's' : 'p';
        // Delivers the callbacks of this step before the next one; otherwise a "|" mark could land
        // in the log ahead of callbacks that belong before it.
        f.queue.runUntilIdle();
    }
    EXPECT_EQ(verdicts, c.verdicts);
    EXPECT_EQ(f.joinedLog(), c.callbacks);
}

const std::map<std::string, DefaultsValue> kKeepassExcluded { { settings_key::holdDisabledApps,
    std::string("org.gimp.GIMP, KeePassXC") } };

// With the default threshold of 450 ms, four t steps are still a short press and five a long one.
// In AFreshPressRestartsTheHold the second D comes at 300 ms, the marks at 300 and 600 enclose the
// 450 at which the first hold would have ended, and "long" follows when the second ends at 750.
// ExcludedPressKeepsPassingWhenTheFrontChanges shows that key down decides for the whole press: R
// and U pass because D passed, and the next D is judged anew.
INSTANTIATE_TEST_SUITE_P(Cases, HotkeyTapTableTest,
    ::testing::Values(
        TapCase { "ShortPressPastesOnce", "D t t U", "ss", "began(0.45) paste cancelled" },
        TapCase { "LongPressOpensAndRepeatsAreSwallowed", "D t t t R t R t R U t t t", "sssss",
            "began(0.45) long release" },
        TapCase { "ReleaseAfterThePickerClosedReportsNothing", "D t t t t t C U", "ss",
            "began(0.45) long" },
        TapCase { "LocksDoNotMatter", "L U", "ss", "began(0.45) paste cancelled" },
        TapCase { "OtherChordsAndKeysPass", "S u A u N u K Y", "pppppppp", "" },
        TapCase { "CtrlReleasedBeforeVStillPastes", "D t u", "ss", "began(0.45) paste cancelled" },
        TapCase { "CtrlReleasedDuringALongPressChangesNothing", "D t t t t t u", "ss",
            "began(0.45) long release" },
        // The timer of the first press must not cut the second, later hold short.
        TapCase { "AFreshPressRestartsTheHold", "D t t t D | t t t | t t U", "sss",
            "began(0.45) began(0.45) | | long release" },
        TapCase { "ANewHoldWhileThePickerIsOpenIsAShortPress", "D t t t t t U D U", "ssss",
            "began(0.45) long release began(0.45) paste cancelled" },
        TapCase { "ThresholdComesFromTheSettings", "D t t t t t t t t U", "ss",
            "began(1) paste cancelled", { { settings_key::holdThresholdMs, 1000.0 } } },
        TapCase { "OwnApplicationInFrontPassesEverything", "D R R U", "pppp", "", {},
            "app.wrenfold.Wrenfold" },
        TapCase { "ExcludedApplicationPassesEverything", "D t t t t t R U", "ppp", "",
            kKeepassExcluded, "KeePassXC" },
        TapCase { "ExcludedPressKeepsPassingWhenTheFrontChanges", "D F:org.example.Editor R U D U",
            "pppss", "began(0.45) paste cancelled", kKeepassExcluded, "KeePassXC" },
        TapCase { "UnlistedApplicationIsNotExcluded", "D U", "ss", "began(0.45) paste cancelled",
            kKeepassExcluded, "org.example.Editor" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HotkeyTapTest, StartsOnceTheSourceCanListenAndLogsItOnce)
{
    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    ManualMainQueue queue;
    ManualKeyEventSource source { queue };
    HotkeyTap tap { settings, source, queue, [] {}, [] { return std::nullopt; }, std::nullopt };
    std::vector<std::string> lines;
    log::setSink([&](log::Level, std::string_view line) { lines.emplace_back(line); });

    // A refused start leaves the tap stopped but able to try again. The third start() finds it
    // running and returns true without asking the source, hence two source calls and one log line.
    source.setCanStart(false);
    EXPECT_FALSE(tap.start());
    EXPECT_FALSE(tap.isRunning());
    source.setCanStart(true);
    EXPECT_TRUE(tap.start());
    EXPECT_TRUE(tap.start());
    // The sink holds a reference to the local vector, so it has to be removed before the vector
    // goes out of scope.
    log::setSink({});

    EXPECT_EQ(source.startCalls(), 2);
    EXPECT_EQ(lines, std::vector<std::string> { "tap started on thread Wrenfold.HotkeyTap" });
}

TEST(HotkeyTapTest, InterruptionsAreCountedAndLogged)
{
    TapFixture f;
    std::vector<std::string> lines;
    log::setSink([&](log::Level, std::string_view line) { lines.emplace_back(line); });
    f.source.interrupt("connectionLost");
    f.source.interrupt("connectionLost");
    log::setSink({});
    EXPECT_EQ(f.tap.disabledCount(), 2);
    EXPECT_EQ(lines.back(), "tap disabled type=connectionLost count=2");
}

TEST(HotkeyTapTest, ASlowDecisionIsLogged)
{
    TapFixture f;
    // A second tap whose front-application lookup takes 60 ms, which the decision on a V press has
    // to wait for. It is not started; handle() is called on it directly.
    HotkeyTap slow { f.settings, f.source, f.queue, [] {},
        [] {
            std::this_thread::sleep_for(60ms);
            return std::optional<std::string> {};
        },
        std::nullopt };
    std::vector<std::string> lines;
    // Set after the fixture has started its own tap, so that start line is not captured and
    // exactly one line can be expected.
    log::setSink([&](log::Level, std::string_view line) { lines.emplace_back(line); });
    slow.handle({ kDown, kKeyCodeV, kCtrl });
    slow.handle({ kDown, 8, kCtrl }); // not V: a few field reads, never slow
    log::setSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("tap handler slow seconds=0.")) << lines[0];
}

TEST(HotkeyTapTest, CallbacksArriveOnlyThroughTheMainQueue)
{
    TapFixture f;
    // The decision is made before send() returns, yet the report of the hold waits until the queue
    // runs.
    f.source.send({ kDown, kKeyCodeV, kCtrl });
    EXPECT_TRUE(f.log.empty()) << "a callback ran on the tap thread";
    f.queue.runUntilIdle();
    EXPECT_EQ(f.joinedLog(), "began(0.45)");
}

} // namespace
} // namespace wf
