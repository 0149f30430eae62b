#include "app/command_line.h"

#include "app/transform_command.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace wf::cli {

std::span<const Command> commands()
{
    // One line per command: { name, summary, usage, function }. The functions live next to what
    // they drive; this table only names them.
    static const std::vector<Command> table = {
        { "transform", "convert text with one of the picker's transforms", transformCommandUsage(),
            runTransformCommand },
    };
    return table;
}

namespace {

bool isHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h";
}

void printHelp(std::span<const Command> table, std::ostream& out)
{
    out << "Usage: wrenfold [COMMAND [ARGUMENTS...]]\n"
           "\n"
           "Clipboard history for the Linux desktop. Without a command, starts Wrenfold.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n";
    if (!table.empty()) {
        std::size_t width = 0;
        for (const auto& c : table)
            width = std::max(width, c.name.size());
        out << "\nCommands (wrenfold COMMAND --help for details):\n";
        for (const auto& c : table)
            out << "  " << c.name << std::string(width - c.name.size() + 2, ' ') << c.summary
                << '\n';
    }
    out << "\nExit status: 0 success, 1 not found, 2 usage error, 3 Wrenfold is not running.\n";
}

} // namespace

std::optional<int> dispatch(std::span<const Command> table, const std::vector<std::string>& args,
    std::istream& in, std::ostream& out, std::ostream& err)
{
    if (args.empty())
        return std::nullopt;
    const std::string& first = args.front();
    if (isHelp(first)) {
        printHelp(table, out);
        return exitOk;
    }
    if (first == "--version") {
        out << "wrenfold " << WRENFOLD_VERSION << '\n';
        return exitOk;
    }
    const auto command = std::find_if(
        table.begin(), table.end(), [&first](const Command& c) { return c.name == first; });
    if (command == table.end()) {
        err << "wrenfold: " << (first.starts_with('-') ? "unknown option" : "unknown command")
            << " '" << first << "'\n"
            << "Try 'wrenfold --help'.\n";
        return exitUsage;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (!rest.empty() && isHelp(rest.front())) {
        out << "Usage: wrenfold " << command->name << ' ' << command->usage << '\n';
        return exitOk;
    }
    return command->run(rest, in, out, err);
}

} // namespace wf::cli
