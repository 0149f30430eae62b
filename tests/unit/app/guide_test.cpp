// The guide's content tables, the onboarding's page flow and permission rows, and the shell's
// rules for opening the onboarding by itself.
#include "core/app/guide.h"
#include "core/config/settings.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

using Missing = EventAccess::Missing;
using State = PermissionGate::State;

// Pins the content tables by id and by size, so a step, principle or line that is added, dropped
// or moved must be changed here as well. howSteps() gives four ids in the order of use, while
// all() gives six steps.
TEST(GuideContent, HowPageShowsExactlyTheFourFirstStepsAndSectionsKeepTheirLines)
{
    std::vector<std::string_view> ids;
    for (const auto& step : GuideStep::howSteps())
        ids.push_back(step.id);
    EXPECT_EQ(ids, (std::vector<std::string_view> { "copy", "hold", "pick", "paste" }));
    EXPECT_EQ(GuideStep::all().size(), 6u);
    EXPECT_EQ(OnboardingPrinciple::all().size(), 3u);

    // One entry per section, in table order: comparing the whole vector checks the number of
    // sections (six) and the number of lines of each at once.
    std::vector<std::size_t> lines;
    for (const auto& section : OperationSection::all())
        lines.push_back(section.lineKeys.size());
    EXPECT_EQ(lines, (std::vector<std::size_t> { 4, 4, 3, 3, 2, 2 }));

    // Each tab must survive the way to its raw value and back. The lookup is exact: "Overview"
    // with a capital letter matches no tab and gives nullopt.
    for (const GuideTab tab : { GuideTab::overview, GuideTab::operations })
        EXPECT_EQ(guideTab(rawValue(tab)), tab);
    EXPECT_EQ(guideTab("Overview"), std::nullopt);
}

// Plays the system around an OnboardingFlow. A test changes what is missing by assigning m_system,
// which the flow sees only when it next calls the reader; requests and closes are merely counted,
// and time moves only through m_queue.
class OnboardingFlowTest : public ::testing::Test {
protected:
    std::unique_ptr<OnboardingFlow> make(OnboardingPage page)
    {
        // The callbacks capture the fixture, so a flow must not outlive it; the tests hold it in a
        // local variable. The list passed last is what is missing at creation, apart from the
        // reader that is called later.
        return std::make_unique<OnboardingFlow>(
            OnboardingFlow::Dependencies { m_queue, [this] { return m_system; },
                [this] { ++m_requests; }, [this] { ++m_closes; } },
            page, m_system);
    }

    ManualMainQueue m_queue;
    std::vector<Missing> m_system { Missing::inputMonitoring, Missing::postEvent };
    int m_requests = 0;
    int m_closes = 0;
};

// Walks philosophy, how, allow and back without calling start(), so every change here comes from a
// direct call and none from the timer.
TEST_F(OnboardingFlowTest, PagesGoForwardAndBackAndTheLastButtonCloses)
{
    auto flow = make(OnboardingPage::philosophy);
    EXPECT_FALSE(flow->canGoBack());
    EXPECT_EQ(flow->titleKey(), "onboarding.title.philosophy");
    EXPECT_EQ(flow->primaryKey(), "onboarding.next");
    // Going back from the first page does nothing, rather than wrapping round or closing.
    flow->back();
    EXPECT_EQ(flow->page(), OnboardingPage::philosophy);

    flow->primary();
    EXPECT_EQ(flow->page(), OnboardingPage::how);
    EXPECT_TRUE(flow->canGoBack());
    EXPECT_EQ(m_requests, 0);
    flow->primary();
    EXPECT_EQ(flow->page(), OnboardingPage::allow);
    EXPECT_EQ(flow->titleKey(), "guide.allow.title");
    EXPECT_EQ(m_requests, 1) << "arriving on the allow page asks for what is missing";
    EXPECT_EQ(flow->primaryKey(), "alert.later");
    flow->back();
    EXPECT_EQ(flow->page(), OnboardingPage::how);

    flow->setPage(OnboardingPage::allow);
    // Clearing the list alone tells the flow nothing; refresh() reads it again, and the button
    // then turns from "alert.later" into "guide.close".
    m_system.clear();
    flow->refresh();
    EXPECT_EQ(flow->primaryKey(), "guide.close");
    EXPECT_EQ(m_closes, 0);
    // On the last page the button only calls the close callback. The page stays as it is, since
    // closing the window is the owner's work.
    flow->primary();
    EXPECT_EQ(m_closes, 1);
    EXPECT_EQ(flow->page(), OnboardingPage::allow);
}

// Covers the time between start() and stop(), when the flow reads the system by itself. Changes
// are signalled only when the list differs.
TEST_F(OnboardingFlowTest, RowsFollowTheSystemEverySecondWhileLive)
{
    auto flow = make(OnboardingPage::allow);
    int changes = 0;
    flow->changed().connect([&] { ++changes; });
    // Starting on the allow page asks at once, just as arriving there with the button does.
    flow->start();
    EXPECT_EQ(m_requests, 1);
    EXPECT_FALSE(flow->isGranted(Missing::inputMonitoring));

    m_system = { Missing::postEvent };
    // 999 ms is one short of the first reading. The next 200 ms lead to 1199, past the one at
    // 1000, so the new list is seen exactly once.
    m_queue.advance(std::chrono::milliseconds(999));
    EXPECT_FALSE(flow->isGranted(Missing::inputMonitoring)) << "not before the second";
    m_queue.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(flow->isGranted(Missing::inputMonitoring));
    EXPECT_FALSE(flow->isGranted(Missing::postEvent));
    EXPECT_EQ(changes, 1);
    // Up to 4199 ms the list is read again several times but stays the same, so the count of
    // signals must stay at 1.
    m_queue.advance(std::chrono::seconds(3));
    EXPECT_EQ(changes, 1) << "no change, no signal";

    flow->grant(Missing::postEvent);
    EXPECT_EQ(m_requests, 2);
    flow->grant(Missing::inputMonitoring);
    EXPECT_EQ(m_requests, 2) << "a granted row has nothing to ask";

    // The list is emptied only after stop(), so a timer still running would make allGranted()
    // true. The queue must also hold no task any more.
    flow->stop();
    m_system.clear();
    m_queue.advance(std::chrono::seconds(5));
    EXPECT_FALSE(flow->allGranted()) << "a closed window reads nothing";
    EXPECT_EQ(m_queue.pendingCount(), 0u);
}

// firstRun() stores guideShown while it answers, so the second call with the same defaults gives
// nothing. Calling it merely to look would use up the one opening.
TEST(GuideRules, FirstRunOpensTheOnboardingOnceAndNeverAgain)
{
    MemoryDefaults defaults;
    EXPECT_EQ(GuideRules::firstRun(defaults),
        (GuideRequest { GuideTab::overview, true, OnboardingPage::philosophy }));
    EXPECT_EQ(defaults.boolean(settings_key::guideShown), true);
    EXPECT_EQ(GuideRules::firstRun(defaults), std::nullopt);
}

TEST(GuideRules, PermissionChangesOpenTheAllowPageUnlessTheWindowIsShown)
{
    struct Case {
        State state;
        bool pending;
        bool visible;
        bool opens;
    };
    const Case cases[] = {
        { State::waiting, false, false, true }, // every launch without the permissions
        { State::waiting, true, true, false }, // the first run's onboarding is already up
        { State::granted, true, false, true }, // granted while closed and pending
        { State::granted, true, true, false }, // granted while open: the rows turn green
        { State::granted, false, false, false },
    };
    // Each case starts with defaults of its own, so nothing that permissionChanged() stores can
    // reach the next row.
    for (const Case& c : cases) {
        MemoryDefaults defaults;
        defaults.setValue(settings_key::onboardingPending, c.pending);
        const auto request = GuideRules::permissionChanged(c.state, c.visible, defaults);
        EXPECT_EQ(request.has_value(), c.opens)
            << PermissionGate::text(c.state) << " pending=" << c.pending
            << " visible=" << c.visible;
        if (request) {
            EXPECT_EQ(*request, GuideRules::permissionPage());
        }
    }
}

// Follows the pending flag through opening and closing. It is set by opening an onboarding page
// and cleared only by a close with an empty list of missing permissions.
TEST(GuideRules, PendingStaysUntilTheWindowClosesWithNothingMissing)
{
    MemoryDefaults defaults;
    GuideRules::opened(GuideRules::guide(GuideTab::operations), defaults);
    // nullopt means the key was never written, which is stricter than reading false.
    EXPECT_EQ(defaults.boolean(settings_key::onboardingPending), std::nullopt)
        << "the guide alone is not the onboarding";
    GuideRules::opened(GuideRules::permissionPage(), defaults);
    EXPECT_EQ(defaults.boolean(settings_key::onboardingPending), true);
    // One permission still missing is enough to keep the flag, so the onboarding can come back
    // later.
    GuideRules::closed({ Missing::postEvent }, defaults);
    EXPECT_EQ(defaults.boolean(settings_key::onboardingPending), true);
    GuideRules::closed({}, defaults);
    EXPECT_EQ(defaults.boolean(settings_key::onboardingPending), false);
}

} // namespace
} // namespace wf
