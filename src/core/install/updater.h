#pragma once

// The updater: reads the version feed on demand and, when switched on, once a day; tells whether
// a newer version is published. It never downloads or runs anything: a new version is shown with
// its notes and its download page.

#include "core/base/main_queue.h"
#include "core/base/signal.h"
#include "core/install/update_checking.h"

#include <memory>
#include <optional>

namespace wf {

class DefaultsStore;

namespace update_key {
// Boolean, default true: check by itself at most once a day.
inline constexpr const char* automaticChecks = "updates.automaticChecks";
// String: the feed's address. Default kDefaultFeedURL.
inline constexpr const char* feedURL = "updates.feedURL";
// Double, seconds since 1970 UTC: when the last check (automatic or on demand) ended.
inline constexpr const char* lastCheck = "updates.lastCheck";
} // namespace update_key

class Updater final : public UpdateChecking {
public:
    static constexpr const char* kDefaultFeedURL = "https://wrenfold.app/updates/linux.json";
    // The time between automatic checks.
    static constexpr Duration kInterval = std::chrono::hours(24);
    // An automatic check that is already due waits this long after start-up, so it never
    // competes with the start.
    static constexpr Duration kStartDelay = std::chrono::minutes(2);

    // `currentVersion` is the running program's version (a Version::parse text). Every
    // collaborator must outlive the updater. Main thread.
    Updater(DefaultsStore& defaults, MainQueue& queue, const Clock& clock, FeedFetching& fetcher,
        const std::string& currentVersion);
    ~Updater() override;

    // Schedules the automatic check (when on) with a single timer: one day after the last check,
    // or kStartDelay from now when that is past. On the very first start the last check is set
    // to now, so nothing is read from the network before the user has had a day to switch
    // automatic checks off. Follows later changes of the switch, also those made by editing the
    // settings file.
    void start();

    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    // Starts a check that the user asked for: `checkStarted` now, `checkFinished` with
    // userInitiated = true later. While a check runs, a second request joins it.
    void checkForUpdates() override;

    // The address the next check reads (the setting, or the default when absent or empty).
    std::string feedURL() const;
    bool isChecking() const { return m_checking; }
    // The time of the next automatic check, or nullopt while automatic checks are off.
    std::optional<TimePoint> nextAutomaticCheck() const { return m_nextCheck; }

    // A check the user asked for began.
    Signal<> checkStarted;
    // A check ended; `userInitiated` is true when the user asked for it (or joined a running
    // automatic one). Automatic checks report every outcome; the shell shows only new versions.
    Signal<const UpdateCheckOutcome&, bool> checkFinished;

private:
    void schedule();
    void runCheck();
    void finish(UpdateCheckOutcome outcome);
    std::optional<TimePoint> lastCheck() const;

    DefaultsStore& m_defaults;
    MainQueue& m_queue;
    const Clock& m_clock;
    FeedFetching& m_fetcher;
    std::optional<Version> m_current;
    std::string m_currentText;
    TaskHandle m_timer;
    std::optional<TimePoint> m_nextCheck;
    bool m_checking = false;
    bool m_userWaiting = false;
    bool m_lastAutomatic = false;
    std::size_t m_defaultsConnection = 0;
    // Lets a completion that arrives after the updater is gone do nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace wf
