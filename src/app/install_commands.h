#pragma once

// Commands about how Wrenfold is installed. They work on the user's files alone and need no
// running Wrenfold and no display.

#include <iosfwd>
#include <string>
#include <vector>

namespace wf::cli {

// wrenfold autostart on|off|status: writes or removes the XDG autostart entry that starts this
// program (by its absolute path) at login, or tells whether one is active. Prints "on" or "off"
// (the state after the change); a change that fails prints the reason on `err` and exits 1.
int autostartCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace wf::cli
