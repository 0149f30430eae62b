#pragma once

#include "core/base/main_queue.h"

#include <functional>
#include <string_view>
#include <vector>

namespace wf {

// Which of the two things the key tap needs from the system are missing. On X11 "input
// monitoring" is "the Ctrl+V key grab is accepted" (another program may hold it) and "event
// posting" is "the X server offers the XTEST extension".
namespace EventAccess {

enum class Missing { inputMonitoring, postEvent };

// Asks the system (on X11: a trial grab of Ctrl+V, XTEST's presence). Main thread.
class Probing {
public:
    virtual ~Probing() = default;
    virtual bool canListen() = 0;
    virtual bool canPost() = 0;
};

// The missing ones, in the order inputMonitoring, postEvent.
std::vector<Missing> missing(bool listen, bool post);
// Asks `probing` once, logs "preflight listen=%s post=%s" and gives `missing` of the answers.
std::vector<Missing> missingNow(Probing& probing);
// The localization key of the explanation the onboarding shows for a missing case (the design's
// link to a settings page: there is no such page to open on Linux).
std::string_view explanationKey(Missing missing);

} // namespace EventAccess

// Makes one attempt at start and, while something is missing, one a second until the key tap
// runs; reports each change of its state. An idle application with everything granted has no
// timer running. Main thread only.
class PermissionGate {
public:
    enum class State { waiting, granted };
    // "waiting" or "granted".
    static std::string_view text(State state);

    // Called for the first attempt and on every change after it.
    std::function<void(State)> onChange;

    // `isTrusted`: nothing is missing. `startTap`: starts the key tap (or confirms it runs).
    PermissionGate(
        MainQueue& mainQueue, std::function<bool()> isTrusted, std::function<bool()> startTap);
    ~PermissionGate();
    PermissionGate(const PermissionGate&) = delete;
    PermissionGate& operator=(const PermissionGate&) = delete;

    // One attempt now; unless it grants, a repeating one every `interval` until one does.
    void startPolling(Duration interval);
    // One check: trusted and the tap started gives `granted`. Logs "permission trusted=%s tap=%s
    // state=%s" on the first attempt and on each change.
    State attempt();

    State state() const { return m_state; }
    bool isPolling() const { return m_timer.isValid() && !m_timer.isCancelled(); }

private:
    MainQueue& m_mainQueue;
    std::function<bool()> m_isTrusted;
    std::function<bool()> m_startTap;
    State m_state = State::waiting;
    TaskHandle m_timer;
    bool m_notifiedInitial = false;
};

} // namespace wf
