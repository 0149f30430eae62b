/*
 * Runs update checks, one at a time, for the timer and for the user, and plans the next automatic
 * one. start, the switch and each finished check lead to schedule, which sets the single timer
 * from the stored time of the last check. The timer or checkForUpdates leads to runCheck, which
 * reads the feed and compares versions. Each outcome passes through finish, which stores the time,
 * plans anew and then emits checkFinished. The timer and fetch callbacks hold a weak reference to
 * m_alive and do nothing once the updater is gone.
 */
#include "core/install/updater.h"

#include "core/config/defaults_store.h"
#include "core/config/log.h"

#include <algorithm>
#include <cmath>

namespace wf {

namespace {

double secondsSinceEpoch(TimePoint time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

} // namespace

Updater::Updater(DefaultsStore& defaults, MainQueue& queue, const Clock& clock,
    FeedFetching& fetcher, const std::string& currentVersion)
    : m_defaults(defaults)
    , m_queue(queue)
    , m_clock(clock)
    , m_fetcher(fetcher)
    , m_current(Version::parse(currentVersion))
    , m_currentText(currentVersion)
{ }

Updater::~Updater()
{
    *m_alive = false;
    m_timer.cancel();
    if (m_defaultsConnection)
        m_defaults.changed.disconnect(m_defaultsConnection);
}

void Updater::start()
{
    if (!lastCheck())
        m_defaults.setValue(update_key::lastCheck, secondsSinceEpoch(m_clock.now()));
    if (!m_defaultsConnection) {
        // The switch may also change in the settings file; only a change of it reschedules.
        m_defaultsConnection = m_defaults.changed.connect([this] {
            if (automaticallyChecksForUpdates() != m_nextCheck.has_value())
                schedule();
        });
    }
    schedule();
}

bool Updater::automaticallyChecksForUpdates() const
{
    return m_defaults.boolean(update_key::automaticChecks).value_or(true);
}

void Updater::setAutomaticallyChecksForUpdates(bool enabled)
{
    m_defaults.setValue(update_key::automaticChecks, enabled);
    schedule();
}

std::string Updater::feedURL() const
{
    const auto stored = m_defaults.string(update_key::feedURL);
    return stored && !stored->empty() ? *stored : kDefaultFeedURL;
}

std::optional<TimePoint> Updater::lastCheck() const
{
    const auto seconds = m_defaults.number(update_key::lastCheck);
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return TimePoint(
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(*seconds)));
}

void Updater::schedule()
{
    m_timer.cancel();
    m_nextCheck.reset();
    if (!automaticallyChecksForUpdates())
        return;
    const TimePoint now = m_clock.now();
    const TimePoint last = lastCheck().value_or(now);
    // A last check in the future (the clock was set back) waits one interval from now at most.
    Duration wait = std::chrono::duration_cast<Duration>(last + kInterval - now);
    // The lower bound serves an overdue check. Last check 23 h ago: wait 1 h; 3 days ago: -48 h
    // becomes 2 min; stored time 5 h ahead: 29 h becomes 24 h.
    wait = std::clamp(wait, kStartDelay, kInterval);
    m_nextCheck = now + wait;
    std::weak_ptr<bool> alive = m_alive;
    m_timer = m_queue.after(wait, [this, alive] {
        if (!alive.expired() && *alive.lock()) {
            // Cleared first, since runCheck can finish within this call and then plans the next
            // check itself. When a check is already running, its own finish does the planning.
            m_nextCheck.reset();
            if (!m_checking)
                runCheck();
        }
    });
}

void Updater::checkForUpdates()
{
    // Set before runCheck, which may finish at once, so that the outcome counts as asked for; a
    // check already running picks the flag up in finish.
    m_userWaiting = true;
    checkStarted.emit();
    if (!m_checking)
        runCheck();
}

void Updater::runCheck()
{
    m_checking = true;
    if (!m_current) {
        finish({ UpdateCheckError { UpdateCheckError::Kind::invalidFeed,
            "the running version \"" + m_currentText + "\" is not a version number" } });
        return;
    }
    const std::string url = feedURL();
    if (!UpdateFeed::isAllowedAddress(url)) {
        finish({ UpdateCheckError { UpdateCheckError::Kind::insecureAddress,
            "the feed address must start with https://" } });
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_fetcher.fetch(url, [this, alive](Result<std::string> body, UpdateCheckError::Kind kind) {
        if (alive.expired() || !*alive.lock())
            return;
        if (!body) {
            finish({ UpdateCheckError { kind, body.error().message } });
            return;
        }
        auto feed = UpdateFeed::parse(*body);
        if (!feed) {
            finish(
                { UpdateCheckError { UpdateCheckError::Kind::invalidFeed, feed.error().message } });
            return;
        }
        if (feed->version > *m_current)
            finish({ UpdateCheckOutcome::Available { *m_current, std::move(*feed) } });
        else
            finish({ UpdateCheckOutcome::UpToDate { *m_current, feed->version } });
    });
}

void Updater::finish(UpdateCheckOutcome outcome)
{
    m_checking = false;
    // Clearing the flag here keeps the next automatic check from being reported as the user's.
    const bool userInitiated = std::exchange(m_userWaiting, false);
    // Failed checks are stored too, so the next automatic attempt waits a full interval. schedule
    // reads this value back, so it must be written before that call.
    m_defaults.setValue(update_key::lastCheck, secondsSinceEpoch(m_clock.now()));
    if (const auto* failure = std::get_if<UpdateCheckError>(&outcome.value))
        log::warning("update check failed: %s", failure->detail.c_str());
    else if (const auto* available = std::get_if<UpdateCheckOutcome::Available>(&outcome.value))
        log::notice(
            "update check: version %s is available", available->feed.version.text().c_str());
    // The next automatic check is one interval after this one, whoever asked for it.
    schedule();
    // Emitted last, so a listener finds m_checking cleared and the next check planned, and can
    // start another check.
    checkFinished.emit(outcome, userInitiated);
}

} // namespace wf
