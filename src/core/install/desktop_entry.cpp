/*
 * Builds desktop entry text for autostart and for the launcher, and reads such text back. Both
 * builders share one header and pass the program through execArgument first, giving up when it
 * cannot be written. On the reading side, startsAtLogin rests on value, which scans line by line
 * and looks only inside the main group. Everything works on strings, with no file access.
 */
#include "core/install/desktop_entry.h"

#include <algorithm>

namespace wf::DesktopEntry {

namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string trimmed(std::string_view text)
{
    // Carriage returns are stripped too, so text with CRLF line ends reads the same.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::string header()
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.4\n"
           "Name=Wrenfold\n"
           "GenericName=Clipboard History\n"
           "Comment=Keeps what you copy and gives it back\n";
}

} // namespace

std::optional<std::string> execArgument(const std::filesystem::path& program)
{
    const std::string path = program.string();
    if (!program.is_absolute() || std::any_of(path.begin(), path.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        }))
        return std::nullopt;
    std::string argument;
    // Quoting is decided once for the whole path, because the backslash escapes in the loop belong
    // only inside quotes.
    const bool quote = path.find_first_of(kReserved) != std::string::npos;
    if (quote)
        argument += '"';
    // First of two escaping passes, whose order matters. The path /opt/a b$/w becomes "/opt/a
    // b\$/w" with its quotes here, and the second pass doubles that backslash: "/opt/a b\\$/w". A
    // percent sign is doubled with or without quotes, since a single one starts a field code in
    // Exec.
    for (const char c : path) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            argument += '\\';
        argument += c;
        if (c == '%')
            argument += '%';
    }
    if (quote)
        argument += '"';
    // The value is a string of the file format, whose own escape for a backslash is "\\".
    std::string value;
    for (const char c : argument) {
        value += c;
        if (c == '\\')
            value += '\\';
    }
    return value;
}

std::optional<std::string> autostartEntry(const std::filesystem::path& program)
{
    const auto exec = execArgument(program);
    if (!exec)
        return std::nullopt;
    return header() + "Exec=" + *exec + "\n"
        + "Icon=app.wrenfold.Wrenfold\n"
          "Terminal=false\n"
          "NoDisplay=true\n"
          "X-GNOME-Autostart-enabled=true\n"
          "X-GNOME-Autostart-Phase=Applications\n"
          "X-KDE-autostart-after=panel\n"
          "X-LXQt-Need-Tray=true\n";
}

std::optional<std::string> launcherEntry(
    const std::filesystem::path& program, const std::filesystem::path& icon)
{
    const auto exec = execArgument(program);
    if (!exec)
        return std::nullopt;
    std::string iconValue = "app.wrenfold.Wrenfold";
    // The icon is a plain string and not a command line, so it gets only the backslash doubling,
    // without quotes or percent handling. A control character such as a line feed would break the
    // line, so the whole entry is refused.
    if (!icon.empty()) {
        iconValue.clear();
        for (const char c : icon.string()) {
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            iconValue += c;
            if (c == '\\')
                iconValue += '\\';
        }
    }
    return header() + "Exec=" + *exec + "\n" + "TryExec=" + *exec + "\n" + "Icon=" + iconValue
        + "\n"
          "Terminal=false\n"
          "Categories=Utility;\n"
          "Keywords=clipboard;history;paste;copy;snippets;\n"
          "StartupNotify=false\n";
}

std::optional<std::string> value(std::string_view text, std::string_view key)
{
    bool inMain = false;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a line feed ends at the text's size; start then passes the size and
        // the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Any other group header switches matching off again, so keys of action groups are not
            // taken for the main ones.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        // The first match wins. Spaces around the equals sign are dropped, so "Hidden = true"
        // gives "true", and a translated "Name[de]" does not match "Name".
        if (inMain && equals != std::string::npos && trimmed(line.substr(0, equals)) == key)
            return trimmed(line.substr(equals + 1));
    }
    return std::nullopt;
}

bool startsAtLogin(std::string_view text)
{
    // The group is searched for separately because value returns nullopt both for a missing group
    // and for a missing key.
    bool hasGroup = false;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (trimmed(text.substr(start, end - start)) == "[Desktop Entry]")
            hasGroup = true;
        start = end + 1;
    }
    // An absent key compares unequal to either word, so only an exact "true" or "false" switches
    // the entry off.
    return hasGroup && value(text, "Hidden") != "true"
        && value(text, "X-GNOME-Autostart-enabled") != "false";
}

} // namespace wf::DesktopEntry
