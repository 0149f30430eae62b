/*
 * Drives a PermissionGate with a hand-advanced queue and two lambdas that play the trust check and
 * the tap start. Each test sets the fixture's flags, starts polling and moves time forward, then
 * compares the reported states, the logged lines and the number of repeating timers left. Two
 * free-standing tests cover the order of missing event permissions and the recognition of
 * terminals by window class.
 */
#include "core/config/log.h"
#include "core/input/paste_target.h"
#include "core/input/permission_gate.h"
#include "support/manual_main_queue.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

using namespace std::chrono_literals;
using State = PermissionGate::State;
using EventAccess::Missing;

TEST(EventAccessTest, ListsTheMissingInOrder)
{
    EXPECT_EQ(EventAccess::missing(false, false),
        (std::vector<Missing> { Missing::inputMonitoring, Missing::postEvent }));
    EXPECT_EQ(EventAccess::missing(true, false), std::vector<Missing> { Missing::postEvent });
    EXPECT_TRUE(EventAccess::missing(true, true).empty());
}

class PermissionGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps only the lines that begin with "permission", so other log output cannot upset the
        // exact comparisons. The sink captures this fixture, so TearDown has to remove it before
        // the fixture is destroyed.
        log::setSink([this](log::Level, std::string_view line) {
            if (line.starts_with("permission"))
                lines.emplace_back(line);
        });
        gate.onChange = [this](State s) { changes.push_back(s); };
    }
    void TearDown() override { log::setSink({}); }

    ManualMainQueue queue;
    bool trusted = false;
    bool tapStarts = true;
    int tapCalls = 0;
    std::vector<State> changes;
    std::vector<std::string> lines;
    // Declared after the queue and the flags its lambdas use: members are destroyed in reverse
    // order, so the gate goes first.
    PermissionGate gate { queue, [this] { return trusted; },
        [this] {
            ++tapCalls;
            return tapStarts;
        } };
};

TEST_F(PermissionGateTest, AlreadyGrantedMakesOneAttemptAndNoTimer)
{
    trusted = true;
    gate.startPolling(1s);
    EXPECT_EQ(changes, std::vector<State> { State::granted });
    EXPECT_EQ(lines, std::vector<std::string> { "permission trusted=true tap=true state=granted" });
    EXPECT_EQ(queue.repeatingCount(), 0u);
    EXPECT_FALSE(gate.isPolling());
}

TEST_F(PermissionGateTest, PollsQuietlyUntilGrantedThenStops)
{
    gate.startPolling(1s);
    queue.advance(3s);
    EXPECT_EQ(tapCalls, 0) << "the tap was tried without the permissions";
    EXPECT_EQ(changes, std::vector<State> { State::waiting });
    // The first check and the polls during three seconds all give waiting, yet only the first is
    // logged and reported.
    EXPECT_EQ(lines.size(), 1u) << "repeated waiting results were logged";

    trusted = true;
    tapStarts = false; // trusted, but the grab fails: still waiting
    queue.advance(1s);
    EXPECT_EQ(gate.state(), State::waiting);
    tapStarts = true;
    queue.advance(1s);
    EXPECT_EQ(changes, (std::vector<State> { State::waiting, State::granted }));
    EXPECT_EQ(lines.back(), "permission trusted=true tap=true state=granted");
    EXPECT_EQ(queue.repeatingCount(), 0u) << "the poll outlived the grant";
}

TEST(PasteTargetTest, TerminalsByClassAndSetting)
{
    struct Case {
        const char* windowClass;
        const char* extra;
        bool terminal;
    };
    // The extra list is split at semicolons and matched whatever the case, so "Hyper" matches
    // "hyper" in "code; hyper". "xterminal" shows that merely starting with a known class is not
    // enough.
    for (const Case& c : {
             Case { "XTerm", "", true },
             Case { "Gnome-terminal", "", true },
             Case { "org.wezfurlong.wezterm", "", true },
             Case { "kitty", "", true },
             Case { "firefox", "", false },
             Case { "", "", false },
             Case { "Hyper", "code; hyper", true },
             Case { "Code", "code; hyper", true },
             Case { "xterminal", "", false },
         })
        EXPECT_EQ(PasteTarget::isTerminal(c.windowClass, c.extra), c.terminal) << c.windowClass;
}

} // namespace
} // namespace wf
