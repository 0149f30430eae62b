/*
 * Brings the login item to the wanted state; the error text goes only to the log, not to the
 * caller.
 */
#include "core/install/login_item.h"

#include "core/config/log.h"

namespace wf {

bool LaunchAtLogin::set(bool enabled)
{
    if (enabled != service.isEnabled()) {
        const auto changed = enabled ? service.registerItem() : service.unregisterItem();
        if (!changed)
            log::error("launch-at-login change failed: %s", changed.error().message.c_str());
    }
    return service.isEnabled();
}

} // namespace wf
