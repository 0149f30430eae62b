/*
 * Turns the login entry on or off through one XdgAutostartLoginItem for the running program,
 * changing it only when the wanted state differs from the current one, and prints the state asked
 * of the item afresh afterwards.
 */
#include "app/install_commands.h"

#include "app/command_line.h"
#include "platform/linux/xdg_autostart_login_item.h"

#include <ostream>

namespace wf::cli {

int autostartCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off" && args[0] != "status")) {
        err << "wrenfold autostart: expected on, off or status\n"
               "Try 'wrenfold autostart --help'.\n";
        return exitUsage;
    }
    XdgAutostartLoginItem item(
        XdgAutostartLoginItem::runningProgram(), XdgAutostartLoginItem::defaultFolder());
    if (args[0] != "status") {
        const bool wanted = args[0] == "on";
        if (wanted != item.isEnabled()) {
            const auto changed = wanted ? item.registerItem() : item.unregisterItem();
            if (!changed) {
                err << "wrenfold autostart: " << changed.error().message << '\n';
                // After a failed change the actual state still goes to `out`, just as it does
                // after a success.
                out << (item.isEnabled() ? "on" : "off") << '\n';
                return exitNotFound;
            }
        }
    }
    out << (item.isEnabled() ? "on" : "off") << '\n';
    return exitOk;
}

} // namespace wf::cli
