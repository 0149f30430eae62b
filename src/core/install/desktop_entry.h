#pragma once

// The desktop entries Wrenfold writes itself: the autostart entry that starts it at login and
// the launcher entry of a moved bundle (the package installs its own, static one).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wf::DesktopEntry {

// The file name of every entry Wrenfold writes or installs, after the application identifier.
inline constexpr const char* kFileName = "app.wrenfold.Wrenfold.desktop";

// `program` as one argument of an Exec key, ready to be written as the key's value: quoted when
// it holds a space or another reserved character (with ", `, $ and \ escaped inside the quotes),
// "%" doubled, and backslashes doubled once more for the string escape of the file format.
// nullopt for a relative path or one with a control character, which no Exec line can carry.
// Pure.
std::optional<std::string> execArgument(const std::filesystem::path& program);

// The autostart entry that starts `program` (an absolute path) at login, after the panel where
// the desktop says when that is, so that the tray icon finds its tray. nullopt when `program`
// cannot be written into an Exec key. Pure.
std::optional<std::string> autostartEntry(const std::filesystem::path& program);

// The launcher entry for a bundle's `program` with the icon file `icon` (absolute paths; an
// empty icon leaves the themed icon name). nullopt as above. Pure.
std::optional<std::string> launcherEntry(
    const std::filesystem::path& program, const std::filesystem::path& icon);

// Whether an autostart entry's text starts anything: it has a [Desktop Entry] group, and
// neither "Hidden=true" nor "X-GNOME-Autostart-enabled=false" (the switch other session
// settings tools write) in it. Pure.
bool startsAtLogin(std::string_view text);

// The value of `key` in the [Desktop Entry] group (the untranslated key only, string escapes
// left as written); nullopt when absent. Pure.
std::optional<std::string> value(std::string_view text, std::string_view key);

} // namespace wf::DesktopEntry
