/*
 * Tests a window class against a fixed set of terminal classes, then against the user's extra
 * list, and stops at the first match. The set is looked up with a lowered name, so an entry added
 * to it in mixed case would never match. The set is built on first use and is the only thing kept
 * between calls.
 */
#include "core/input/paste_target.h"

#include "core/config/settings.h"

#include <algorithm>

namespace wf::PasteTarget {

namespace {

std::string lowered(std::string_view text)
{
    // Lowers A to Z only, whatever the locale. Bytes above 0x7F pass unchanged, so UTF-8 text
    // stays intact.
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return result;
}

} // namespace

const std::set<std::string>& builtInTerminalClasses()
{
    static const std::set<std::string> classes {
        "gnome-terminal",
        "gnome-terminal-server",
        "org.gnome.console",
        "kgx",
        "konsole",
        "xfce4-terminal",
        "tilix",
        "alacritty",
        "kitty",
        "xterm",
        "uxterm",
        "urxvt",
        "rxvt",
        "urxvt-unicode",
        "terminator",
        "org.wezfurlong.wezterm",
        "wezterm",
        "foot",
        "footclient",
        "st",
        "st-256color",
        "lxterminal",
        "mate-terminal",
        "qterminal",
        "terminology",
        "sakura",
        "guake",
        "yakuake",
        "tilda",
        "cool-retro-term",
        "deepin-terminal",
        "io.elementary.terminal",
        "eterm",
        "roxterm",
        "termite",
        "contour",
        "rio",
        "ghostty",
        "com.mitchellh.ghostty",
        "com.raggesilver.blackbox",
    };
    return classes;
}

bool isTerminal(std::string_view windowClass, std::string_view extraClasses)
{
    if (windowClass.empty())
        return false;
    const std::string wanted = lowered(windowClass);
    if (builtInTerminalClasses().contains(wanted))
        return true;
    // The list is parsed on each call, so nothing here goes stale when it changes. Its entries are
    // lowered too: an extra "MyTerm" matches the class "myterm".
    for (const auto& extra : Settings::parseBundleIDs(extraClasses)) {
        if (lowered(extra) == wanted)
            return true;
    }
    return false;
}

} // namespace wf::PasteTarget
