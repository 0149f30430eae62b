#pragma once

// Starting Wrenfold when the user logs in.

#include "core/base/result.h"

namespace wf {

// The session's record of whether Wrenfold starts at login. The truth is asked of the system at
// every call; nothing is cached.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    // Whether Wrenfold starts at the next login. Never fails: an unreadable record counts as off.
    virtual bool isEnabled() const = 0;
    // Makes Wrenfold start at login, or says why it could not.
    virtual Result<void> registerItem() = 0;
    // Makes Wrenfold no longer start at login, or says why it could not.
    virtual Result<void> unregisterItem() = 0;
};

// The switch of the settings window and of `wrenfold autostart`.
struct LaunchAtLogin {
    LoginItemService& service;

    // Registers or unregisters the item when it is not already in the wanted state (no call
    // otherwise); a failed change is logged at error level as "launch-at-login change failed:
    // <reason>". Gives the state read back afterwards, so the caller shows what the system has.
    bool set(bool enabled);
};

} // namespace wf
