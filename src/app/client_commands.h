#pragma once

// The commands of `wrenfold` that talk to the running application over the session bus, and the
// offline `detect`. Each has the signature of cli::CommandFunction and returns a cli::ExitCode:
// 0 success, 1 not found (or a failed import), 2 usage error, 3 Wrenfold is not running (or
// still starting, or not answering). Results go to standard output exactly as the application
// gave them; messages to standard error.
//
// The bus commands need no display: they create a QCoreApplication of their own when none
// exists, and never ask the bus to start Wrenfold for them.

#include "app/command_line.h"

namespace wf::cli {

int getCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
int searchCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
int snippetCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
int historyCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
// Puts the N-th entry of `history` (default 1) back on the clipboard, as the picker does.
int copyCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
int pauseCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
int resumeCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
int clearCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
int quitCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
// The picker: `show` opens it, `toggle` closes it when open and opens it otherwise.
int showCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
int toggleCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
// The settings window, on TAB (general, display, formats, ignored, shortcut) or on the tab it
// showed last. An unknown TAB is a usage error.
int settingsCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
// The guide's window, on its overview.
int guideCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
int snippetsCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
// Offline: the reason TEXT (or standard input) looks like a secret, or "none".
int detectCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// How long `quit` waits for the application to finish writing its history and release its name.
inline constexpr int kQuitWaitSeconds = 30;

} // namespace wf::cli
