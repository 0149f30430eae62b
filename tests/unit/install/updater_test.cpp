/*
 * Runs an Updater against a manual queue, in-memory settings and a fetcher that answers only when
 * told to, so time and network are both under the test's control. A check goes from the Updater to
 * ScriptedFetcher, which holds the completion until answer or fail is called; the outcome then
 * arrives through the checkFinished signal. The tests cover on-demand checks, the daily schedule
 * and its settings, and destroying the updater during a check.
 */
#include "core/config/log.h"
#include "core/install/updater.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

using namespace std::chrono_literals;

// A feed source that records every request and answers when the test says so.
class ScriptedFetcher : public FeedFetching {
public:
    std::vector<std::string> requests;
    // Completions not yet called, oldest first. While one waits here its check is still running;
    // answer and fail need at least one.
    std::vector<Completion> pending;

    void fetch(const std::string& url, Completion completion) override
    {
        requests.push_back(url);
        pending.push_back(std::move(completion));
    }
    void answer(std::string body)
    {
        // The completion is taken out of the list before it is called, so a new fetch made from
        // inside it can add to pending without disturbing the one being run.
        auto completion = std::move(pending.front());
        pending.erase(pending.begin());
        // The kind accompanies a successful body too, but does not decide the outcome: the
        // "<html>" answer below is reported as invalidFeed, not network.
        completion(std::move(body), UpdateCheckError::Kind::network);
    }
    void fail(UpdateCheckError::Kind kind, std::string message)
    {
        auto completion = std::move(pending.front());
        pending.erase(pending.begin());
        completion(Error { std::move(message) }, kind);
    }
};

std::string feed(const std::string& version)
{
    // Holds just the two required members. The version is inserted unescaped, so it must not
    // contain quotes or backslashes.
    return R"({"version":")" + version + R"(","downloadPage":"https://wrenfold.app/download"})";
}

class UpdaterTest : public testing::Test {
protected:
    void SetUp() override
    {
        log::setSink([](log::Level, std::string_view) {});
        updater.checkStarted.connect([this] { ++started; });
        // The flag tells a check the user asked for (true) from an automatic one (false).
        updater.checkFinished.connect([this](const UpdateCheckOutcome& outcome, bool user) {
            outcomes.push_back({ outcome, user });
        });
    }
    void TearDown() override { log::setSink({}); }

    ManualMainQueue queue;
    MemoryDefaults defaults;
    ScriptedFetcher fetcher;
    // Declared after the objects it is given, so they exist before it and outlive it. The one
    // queue fills two parameters, so a single advance moves time for both. "1.9.0" is the running
    // version that feeds are compared with.
    Updater updater { defaults, queue, queue, fetcher, "1.9.0" };
    int started = 0;
    std::vector<std::pair<UpdateCheckOutcome, bool>> outcomes;
};

TEST_F(UpdaterTest, OnDemandCheckTellsNewerSameOlderAndErrors)
{
    struct Case {
        std::string version;
        bool available;
    };
    // 1.10.0 is newer than 1.9.0 because parts compare as numbers. 1.9.0-rc.1 comes before the
    // running release and so is not offered, while 2.0.0-beta.1 is offered although it is a
    // pre-release.
    for (const auto& c :
        { Case { "1.10.0", true }, Case { "1.9.0", false }, Case { "1.9.0-rc.1", false },
            Case { "1.8.3", false }, Case { "2.0.0-beta.1", true } }) {
        SCOPED_TRACE(c.version);
        outcomes.clear();
        updater.checkForUpdates();
        EXPECT_TRUE(updater.isChecking());
        fetcher.answer(feed(c.version));
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_TRUE(outcomes[0].second);
        if (c.available) {
            const auto* available
                = std::get_if<UpdateCheckOutcome::Available>(&outcomes[0].first.value);
            ASSERT_TRUE(available);
            EXPECT_EQ(available->feed.version.text(), c.version);
        } else {
            EXPECT_TRUE(
                std::holds_alternative<UpdateCheckOutcome::UpToDate>(outcomes[0].first.value));
        }
    }
    // No feed address is stored in the settings here, so the built-in one is used.
    EXPECT_EQ(fetcher.requests.front(), Updater::kDefaultFeedURL);

    outcomes.clear();
    updater.checkForUpdates();
    fetcher.fail(UpdateCheckError::Kind::httpStatus, "404 Not Found");
    // A failed check has to end the running state; otherwise this request would join the old check
    // and there would be no completion to answer.
    updater.checkForUpdates();
    fetcher.answer("<html>");
    ASSERT_EQ(outcomes.size(), 2u);
    const auto* notFound = std::get_if<UpdateCheckError>(&outcomes[0].first.value);
    ASSERT_TRUE(notFound);
    EXPECT_EQ(notFound->kind, UpdateCheckError::Kind::httpStatus);
    EXPECT_EQ(notFound->detail, "404 Not Found");
    const auto* invalid = std::get_if<UpdateCheckError>(&outcomes[1].first.value);
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->kind, UpdateCheckError::Kind::invalidFeed);
    EXPECT_FALSE(updater.isChecking());
}

TEST_F(UpdaterTest, PlainHttpToAnotherMachineIsRefusedUnread)
{
    defaults.setValue(update_key::feedURL, std::string("http://wrenfold.app/updates/linux.json"));
    updater.checkForUpdates();
    // The address is checked before the fetcher is involved, and the error is reported within the
    // call, without the queue being advanced.
    EXPECT_TRUE(fetcher.requests.empty());
    ASSERT_EQ(outcomes.size(), 1u);
    const auto* error = std::get_if<UpdateCheckError>(&outcomes[0].first.value);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, UpdateCheckError::Kind::insecureAddress);

    // The address is read again for each check, so the same updater follows the changed setting.
    // Plain HTTP is accepted here because the host is this machine.
    defaults.setValue(update_key::feedURL, std::string("http://127.0.0.1:8000/feed.json"));
    updater.checkForUpdates();
    EXPECT_EQ(fetcher.requests, std::vector<std::string> { "http://127.0.0.1:8000/feed.json" });
}

TEST_F(UpdaterTest, ASecondRequestJoinsTheRunningCheck)
{
    updater.checkForUpdates();
    updater.checkForUpdates();
    EXPECT_EQ(fetcher.requests.size(), 1u);
    // checkStarted fires for the joining request as well, although there is one fetch and one
    // outcome. Listeners must not expect starts and finishes to pair up.
    EXPECT_EQ(started, 2);
    fetcher.answer(feed("2.0"));
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(UpdaterTest, AutomaticChecksRunOnceADayWithOneTimer)
{
    updater.start();
    // The first start only notes the time: nothing is read on the first day.
    EXPECT_TRUE(fetcher.requests.empty());
    EXPECT_EQ(updater.nextAutomaticCheck(), queue.now() + Updater::kInterval);
    EXPECT_EQ(queue.pendingCount(), 1u);
    // Stops one second short of the due time to show that the check does not come early.
    queue.advance(Updater::kInterval - 1s);
    EXPECT_TRUE(fetcher.requests.empty());
    queue.advance(1s);
    ASSERT_EQ(fetcher.requests.size(), 1u);
    // Ends the automatic check; left unanswered, it would still be running when the next one falls
    // due.
    fetcher.answer(feed("1.9.0"));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].second);
    // The next one is a day after this one, and there is still only the one timer.
    EXPECT_EQ(updater.nextAutomaticCheck(), queue.now() + Updater::kInterval);
    EXPECT_EQ(queue.pendingCount(), 1u);
    queue.advance(Updater::kInterval);
    EXPECT_EQ(fetcher.requests.size(), 2u);
}

TEST_F(UpdaterTest, SwitchingOffStopsTheTimerAndTheSettingIsTheTruth)
{
    updater.start();
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    updater.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_EQ(defaults.boolean(update_key::automaticChecks), false);
    EXPECT_EQ(updater.nextAutomaticCheck(), std::nullopt);
    queue.advance(Updater::kInterval * 3);
    EXPECT_TRUE(fetcher.requests.empty());
    // Switched on again by editing the settings file.
    defaults.setValue(update_key::automaticChecks, true);
    ASSERT_TRUE(updater.nextAutomaticCheck());
    // The time noted by start is now three intervals old, so the check is overdue and comes after
    // the start delay instead of a full interval.
    queue.advance(Updater::kStartDelay);
    EXPECT_EQ(fetcher.requests.size(), 1u);
}

TEST_F(UpdaterTest, OverdueOrFutureLastChecksAreBounded)
{
    // lastCheck is stored as seconds since the epoch in a double, so the offsets below are in
    // seconds, 86400 to a day.
    const double now = std::chrono::duration<double>(queue.now().time_since_epoch()).count();
    // Three days without a start: the check comes soon after start-up, not at once.
    defaults.setValue(update_key::lastCheck, now - 3 * 86400.0);
    updater.start();
    EXPECT_EQ(updater.nextAutomaticCheck(), queue.now() + Updater::kStartDelay);
    // The clock was set back a year: wait one interval at most.
    defaults.setValue(update_key::lastCheck, now + 365 * 86400.0);
    updater.setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(updater.nextAutomaticCheck(), queue.now() + Updater::kInterval);
}

TEST_F(UpdaterTest, AnOnDemandCheckRestartsTheDailyCount)
{
    updater.start();
    queue.advance(20h);
    updater.checkForUpdates();
    fetcher.answer(feed("1.0"));
    queue.advance(23h);
    // The first start alone would have made a check due at hour 24. The on-demand check at hour 20
    // moved that to hour 44, so at hour 43 its own request is still the only one.
    EXPECT_EQ(fetcher.requests.size(), 1u);
    queue.advance(1h);
    EXPECT_EQ(fetcher.requests.size(), 2u);
}

TEST_F(UpdaterTest, AnswersAfterTheUpdaterIsGoneAreDropped)
{
    // Uses its own updater, since the fixture's cannot be destroyed in the middle of a test. The
    // completion stays in the fetcher and outlives the updater that passed it.
    auto own = std::make_unique<Updater>(defaults, queue, queue, fetcher, "1.0");
    own->checkForUpdates();
    own.reset();
    fetcher.answer(feed("2.0")); // must not touch the destroyed updater
    // There is no value to compare: the test passes if the late completion returns without a
    // crash.
    SUCCEED();
}

} // namespace
} // namespace wf
