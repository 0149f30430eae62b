#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wf::cli {

// Exit status of every command (and of `wrenfold` itself).
enum ExitCode : int {
    exitOk = 0,
    exitNotFound = 1, // the answer is "not found"
    exitUsage = 2, // the command line is wrong
    exitNotRunning = 3, // the command needs the running Wrenfold and there is none
    exitNoDisplay = 4, // Wrenfold itself cannot start: there is no X display
};

// What a command gets: its arguments (after its name) and the three standard streams. Results go
// to `out`, messages to `err`; it returns an ExitCode.
using CommandFunction = std::function<int(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)>;

struct Command {
    std::string name;
    // One line for the command list of `wrenfold --help`.
    std::string summary;
    // The text of `wrenfold <name> --help`: the arguments after the name, then what the command
    // does (several lines are fine).
    std::string usage;
    CommandFunction run;
};

// The commands of the `wrenfold` program, in the order `--help` lists them.
std::span<const Command> commands();

// Runs the command line `args` (without the program name) against `table`:
//   (nothing)             → nullopt: the caller starts the desktop application;
//   --help, -h            → the command list on `out`, exit 0;
//   --version             → "wrenfold <version>" on `out`, exit 0;
//   <command> --help, -h  → the command's usage on `out`, exit 0;
//   <command> ARGS...     → the command's own exit code;
//   anything else         → a message and a hint on `err`, exit 2.
// Commands never create a GUI application themselves unless they need the running instance.
std::optional<int> dispatch(std::span<const Command> table, const std::vector<std::string>& args,
    std::istream& in, std::ostream& out, std::ostream& err);

} // namespace wf::cli
