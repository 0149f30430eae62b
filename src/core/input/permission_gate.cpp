/*
 * Reports which of two system abilities are missing, and retries the start of the key tap until it
 * succeeds. startPolling attempts once directly and sets a repeating timer only if that did not
 * grant; the timer runs the same attempt and cancels itself on success.
 */
#include "core/input/permission_gate.h"

#include "core/config/l10n.h"
#include "core/config/log.h"

namespace wf {

namespace EventAccess {

std::vector<Missing> missing(bool listen, bool post)
{
    std::vector<Missing> result;
    if (!listen)
        result.push_back(Missing::inputMonitoring);
    if (!post)
        result.push_back(Missing::postEvent);
    return result;
}

std::vector<Missing> missingNow(Probing& probing)
{
    const bool listen = probing.canListen();
    const bool post = probing.canPost();
    log::notice("preflight listen=%s post=%s", log::flag(listen), log::flag(post));
    return missing(listen, post);
}

std::string_view explanationKey(Missing missing)
{
    switch (missing) {
    case Missing::inputMonitoring:
        return L10n::key("permission.inputMonitoring.explanation");
    case Missing::postEvent:
        return L10n::key("permission.postEvent.explanation");
    }
    return {};
}

} // namespace EventAccess

std::string_view PermissionGate::text(State state)
{
    return state == State::granted ? "granted" : "waiting";
}

PermissionGate::PermissionGate(
    MainQueue& mainQueue, std::function<bool()> isTrusted, std::function<bool()> startTap)
    : m_mainQueue(mainQueue)
    , m_isTrusted(std::move(isTrusted))
    , m_startTap(std::move(startTap))
{ }

PermissionGate::~PermissionGate()
{
    // The timer's work captures this, so it must not outlive the gate.
    m_timer.cancel();
}

PermissionGate::State PermissionGate::attempt()
{
    const bool trusted = m_isTrusted();
    // The short circuit keeps the tap from being started while trust is missing.
    const bool tap = trusted && m_startTap();
    const State next = tap ? State::granted : State::waiting;
    if (next != m_state || !m_notifiedInitial) {
        log::notice("permission trusted=%s tap=%s state=%s", log::flag(trusted), log::flag(tap),
            std::string(text(next)).c_str());
    }
    // Worked out before the members below are overwritten. The flag lets a first attempt that ends
    // in waiting be reported, although m_state already starts as waiting.
    const bool report = next != m_state || !m_notifiedInitial;
    m_state = next;
    m_notifiedInitial = true;
    // Runs after the state is stored, so a callback that reads state() gets the new value.
    if (report && onChange)
        onChange(m_state);
    return m_state;
}

void PermissionGate::startPolling(Duration interval)
{
    // Ends an earlier poll, so a second call does not leave two timers running.
    m_timer.cancel();
    if (attempt() == State::granted)
        return;
    // Only while something is missing: once granted, nothing here wakes the application.
    m_timer = m_mainQueue.every(interval, Duration { 0 }, [this] {
        if (attempt() == State::granted)
            m_timer.cancel();
    });
}

} // namespace wf
