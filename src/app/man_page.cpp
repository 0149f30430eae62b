/*
 * Builds the manual page as one roff string: fixed sections before and after, and between them a
 * subsection for each command in the table. A command's usage text is cut at its first blank line;
 * the part before it goes into the heading and the rest through `paragraphs`. Text from the table
 * and the version pass through `escaped`, while the fixed sections are already written in roff
 * with their escapes in place.
 */
#include "app/man_page.h"

#include <sstream>

namespace wf::cli {

namespace {

// One line of running text, safe for roff: a backslash is written \e, a line may not start
// with a control character, and ASCII hyphens print as hyphen-minus (options stay copyable).
std::string escaped(std::string_view line)
{
    std::string out;
    // The prefix \& has no width and stops roff from taking the line as a request: .config becomes
    // \&.config and still prints as .config.
    if (line.starts_with('.') || line.starts_with('\''))
        out += "\\&";
    for (const char c : line) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// The help text's paragraphs, joined lines, each paragraph started with .PP.
void paragraphs(std::ostringstream& out, std::string_view text)
{
    std::size_t start = 0;
    bool newParagraph = true;
    // `start` may equal the size, which yields one last empty line and prints nothing; after a
    // last line without a line feed it is size + 1 and the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            // A run of blank lines only sets the flag, so one .PP is written before the next text
            // and none after the last: "a\n\n\nb" gives .PP, a, .PP, b.
            newParagraph = true;
            continue;
        }
        if (newParagraph)
            out << ".PP\n";
        newParagraph = false;
        out << escaped(line) << '\n';
    }
}

} // namespace

std::string manPage(std::span<const Command> table, std::string_view version)
{
    std::ostringstream out;
    out << ".TH WRENFOLD 1 \"\" \"wrenfold " << escaped(version) << "\" \"User Commands\"\n"
        << ".SH NAME\nwrenfold \\- clipboard history for the Linux desktop\n"
        << ".SH SYNOPSIS\n.B wrenfold\n.br\n.B wrenfold\n.I COMMAND\n.RI [ ARGUMENTS ...]\n"
        << ".br\n.B wrenfold\n.RB [ \\-\\-help | \\-\\-version ]\n"
        << ".SH DESCRIPTION\n"
           "Without a command, starts Wrenfold: one instance per desktop session, shown as an\n"
           "icon in the system tray. It records every copy other programs make (text, rich\n"
           "text, images, files, PDFs, URLs), marks and masks secrets, and gives entries back\n"
           "through the tray menu, the session bus and the commands below.\n"
           ".PP\n"
           "With a command, talks to the running instance, or works alone for the commands\n"
           "marked offline.\n"
        << ".SH OPTIONS\n"
           ".TP\n.BR \\-h \", \" \\-\\-help\nShow the command list and exit. After a command,\n"
           "show that command's help.\n"
           ".TP\n.B \\-\\-version\nShow the version and exit.\n"
        << ".SH COMMANDS\n";
    for (const Command& command : table) {
        const std::string_view usage = command.usage;
        const std::size_t split = usage.find("\n\n");
        // Without a blank line `split` is npos and substr takes the whole usage as arguments; the
        // check further down then skips the help text.
        const std::string_view arguments = usage.substr(0, split);
        out << ".SS \"" << escaped(command.name) << (arguments.empty() ? "" : " ")
            << escaped(arguments) << "\"\n";
        std::string summary = command.summary;
        // Only ASCII letters are raised, by arithmetic that no locale affects; emptiness is tested
        // first because front() needs a character.
        if (!summary.empty() && summary.front() >= 'a' && summary.front() <= 'z')
            summary.front() = static_cast<char>(summary.front() - 'a' + 'A');
        out << escaped(summary) << ".\n";
        if (split != std::string_view::npos)
            paragraphs(out, usage.substr(split + 2));
    }
    out << ".SH EXIT STATUS\n"
           ".TP\n.B 0\nSuccess.\n"
           ".TP\n.B 1\nNot found (no such entry or snippet).\n"
           ".TP\n.B 2\nUsage error.\n"
           ".TP\n.B 3\nWrenfold is not running.\n"
        << ".SH FILES\n"
           ".TP\n.I ~/.config/app.wrenfold.Wrenfold/defaults.json\nThe settings.\n"
           ".TP\n.I ~/.local/share/app.wrenfold.Wrenfold/history.bin\n"
           "The history, when kept across starts (encrypted; the key is in the desktop keyring).\n"
           ".TP\n.I ~/.local/share/app.wrenfold.Wrenfold/snippet\\-list.json\nThe snippets.\n"
           ".TP\n.I ~/.config/autostart/app.wrenfold.Wrenfold.desktop\n"
           "Present while Wrenfold starts at login.\n"
        << ".SH ENVIRONMENT\n"
           ".TP\n.B WRENFOLD_LOG_STDERR\n"
           "1 copies the log to standard error, 0 never does (default: when it is a terminal).\n"
           ".TP\n.B XDG_CONFIG_HOME, XDG_DATA_HOME\nWhere the files above live.\n"
        << ".SH SEE ALSO\n.BR journalctl (1)\n";
    return out.str();
}

} // namespace wf::cli
