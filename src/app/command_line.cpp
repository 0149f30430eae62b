/*
 * Turns the arguments of `wrenfold` into one action: a general option, a command's usage text, or
 * a call of the function that carries the command out. One table drives both the help output and
 * the lookup, so a new row appears in `--help` and becomes callable without further changes here.
 * The dispatcher takes the table and the three streams as parameters and keeps no state of its
 * own, so it also works with a different table or with string streams. Options are examined before
 * command names, and help for a command before the command runs.
 */
#include "app/command_line.h"

#include "app/client_commands.h"
#include "app/install_commands.h"
#include "app/transform_command.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace wf::cli {

// The table is built on the first call and lives until the program ends, so the returned span
// stays valid for callers that keep it. Row order is the order of the help list. A usage text
// follows the command name and one space directly, which is why commands without arguments begin
// theirs with two line breaks: `resume` prints its usage line, a blank line, then the description.
std::span<const Command> commands()
{
    // One line per command: { name, summary, usage, function }. The functions live next to what
    // they drive; this table only names them.
    static const std::vector<Command> table = {
        { "get", "print the N-th shareable history text",
            "[N]\n\n"
            "Prints the N-th history text that may be shared (default 1, the newest),\n"
            "exactly, without a newline. Secrets, images and PDFs are skipped.",
            getCommand },
        { "search", "print up to 10 shareable texts containing QUERY",
            "QUERY [--json]\n\n"
            "Prints up to 10 history texts that contain QUERY (ignoring case), one per\n"
            "line, or as a JSON array of strings with --json. Secrets are never printed.",
            searchCommand },
        { "snippet", "print the expanded text of a snippet",
            "NAME\n\n"
            "Prints the text of the snippet whose title is NAME (ignoring case; else the\n"
            "first whose title contains it), placeholders filled in, without a newline.",
            snippetCommand },
        { "history", "list the history entries",
            "[--filter QUERY] [--json]\n\n"
            "Lists the entries the picker shows for QUERY (default: all), in its order:\n"
            "position, '*' for a pinned entry, and a one-line preview. With --json, an\n"
            "array of objects with id, kind, preview, text (absent for images, PDFs and\n"
            "secrets), pinned, source, sensitive and expires.",
            historyCommand },
        { "copy", "put the N-th history entry back on the clipboard",
            "[N]\n\n"
            "Puts the N-th entry of 'wrenfold history' (default 1, the newest) back on the\n"
            "clipboard with all its forms, as choosing it in the picker does, and moves it\n"
            "to the top. Any kind of entry, secrets included: nothing is printed.\n"
            "Exits 1 when there is no such entry.",
            copyCommand },
        { "pause", "pause recording",
            "[MINUTES]\n\n"
            "Stops recording copies for MINUTES minutes, or until 'wrenfold resume'\n"
            "when MINUTES is absent.",
            pauseCommand },
        { "resume", "resume recording", "\n\nRecords copies again after a pause.", resumeCommand },
        { "clear", "remove every entry that is not pinned",
            "\n\nRemoves every history entry that is not pinned, without asking.", clearCommand },
        { "quit", "end Wrenfold",
            "\n\nEnds the running Wrenfold once its history is saved; returns when it has\n"
            "ended.",
            quitCommand },
        { "show", "open the picker",
            "\n\nOpens the picker at the mouse pointer (or in the screen centre, by the\n"
            "\"popupPosition\" setting). Bind it to a key in the desktop's keyboard settings.",
            showCommand },
        { "toggle", "open the picker, or close it when it is open",
            "\n\nCloses the picker when it is open and opens it otherwise, as the global\n"
            "hotkey does. Bind it to a key in the desktop's keyboard settings.",
            toggleCommand },
        { "settings", "open the settings window",
            "[TAB]\n\n"
            "Opens the settings window of the running Wrenfold, on TAB when given:\n"
            "general, display, formats, ignored or shortcut; else on the tab it showed\n"
            "last.",
            settingsCommand },
        { "snippets", "list, edit, import or export the snippets",
            "list [--json] | edit | import FILE | export FILE\n\n"
            "list: the snippets, one per line ('folder / title'), or as JSON with --json.\n"
            "edit: opens the snippet editor (or brings it to the front).\n"
            "import: adds the snippets of a snippet file that are not there yet.\n"
            "export: writes every snippet to FILE.",
            snippetsCommand },
        { "guide", "open the guide",
            "\n\nOpens the guide to Wrenfold's gestures and keys (or brings it to the front).",
            guideCommand },
        { "detect", "tell whether a text looks like a secret (offline)",
            "[TEXT]\n\n"
            "Prints why TEXT (or standard input) looks like a secret: apiKey,\n"
            "privateKey, jwt, creditCard or highEntropy; or none. Needs no running\n"
            "Wrenfold.",
            detectCommand },
        { "transform", "convert text with one of the picker's transforms", transformCommandUsage(),
            runTransformCommand },
        { "autostart", "start Wrenfold at login, or not (offline)",
            "on|off|status\n\n"
            "on: Wrenfold starts at login, from where this program is now (an entry in\n"
            "~/.config/autostart). off: it no longer does. status: whether it does.\n"
            "Prints on or off: the state afterwards. Needs no running Wrenfold.",
            autostartCommand },
    };
    return table;
}

namespace {

// Matches the whole argument, case included, so `-H` or `--help=x` is not a request for help.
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
    // With an empty table the heading is left out too, and only the options and exit statuses are
    // printed.
    if (!table.empty()) {
        // The longest name sets the column where the summaries start. With `autostart` (9
        // characters) as the longest, `get` is followed by 9 - 3 + 2 = 8 spaces. The width must
        // cover all names before the second loop, because the subtraction is unsigned and would
        // wrap round for a longer one.
        std::size_t width = 0;
        for (const auto& c : table)
            width = std::max(width, c.name.size());
        out << "\nCommands (wrenfold COMMAND --help for details):\n";
        for (const auto& c : table)
            out << "  " << c.name << std::string(width - c.name.size() + 2, ' ') << c.summary
                << '\n';
    }
    out << "\nExit status: 0 success, 1 not found, 2 usage error, 3 Wrenfold is not running,\n"
           "4 Wrenfold cannot start (no X display).\n";
}

} // namespace

// An empty optional and one that holds 0 mean different things: the first says no command was
// given, the second that one succeeded. Callers must therefore test whether a value is present,
// not whether it is zero.
std::optional<int> dispatch(std::span<const Command> table, const std::vector<std::string>& args,
    std::istream& in, std::ostream& out, std::ostream& err)
{
    if (args.empty())
        return std::nullopt;
    const std::string& first = args.front();
    // General options look at the first argument alone; whatever follows `--help` or `--version`
    // is ignored. A table row with one of these names could never be reached.
    if (isHelp(first)) {
        printHelp(table, out);
        return exitOk;
    }
    if (first == "--version") {
        out << "wrenfold " << WRENFOLD_VERSION << '\n';
        return exitOk;
    }
    // Names must match exactly, without abbreviations or case folding. If two rows share a name,
    // the earlier one wins.
    const auto command = std::find_if(
        table.begin(), table.end(), [&first](const Command& c) { return c.name == first; });
    if (command == table.end()) {
        // The leading dash only selects the wording: `--foo` is reported as an unknown option,
        // `foo` or an empty argument as an unknown command. Both return the same status.
        err << "wrenfold: " << (first.starts_with('-') ? "unknown option" : "unknown command")
            << " '" << first << "'\n"
            << "Try 'wrenfold --help'.\n";
        return exitUsage;
    }
    // The argument list is known not to be empty here, so skipping its first element is valid even
    // when the command name stands alone; `rest` is then empty.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Help is recognised only directly after the command name. `search --help` prints the usage
    // without running anything, while `search foo --help` hands both arguments to the command.
    if (!rest.empty() && isHelp(rest.front())) {
        out << "Usage: wrenfold " << command->name << ' ' << command->usage << '\n';
        return exitOk;
    }
    return command->run(rest, in, out, err);
}

} // namespace wf::cli
