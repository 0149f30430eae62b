#pragma once

// The applications installed for the desktop: the XDG desktop entries of type Application in the
// "applications" folders of the XDG data directories.

#include <string>
#include <vector>

namespace wf {

struct DesktopApplication {
    std::string desktopId; // file ID without ".desktop" ("org.gnome.TextEditor", "kde-okular")
    std::string name; // Name in the locale (Name[de_DE], then Name[de], then Name)
    std::string icon; // Icon: a theme icon name or an absolute file path; may be empty
    std::string startupWMClass; // StartupWMClass; may be empty
    std::string exec; // Exec, as written
    bool noDisplay = false; // NoDisplay=true: not meant for menus

    // The X11 window class the application's windows are expected to carry, which identifies
    // it in the ignored-applications lists: StartupWMClass when the entry gives it; else the
    // desktop ID for a reverse-domain ID (toolkits that name windows by application ID); else
    // the program's file name with its first letter upper-cased (the class most X11 toolkits
    // derive from the program). Pure.
    std::string windowClass() const;
};

// Every application entry, first by precedence (a file ID in an earlier directory hides the same
// ID further on); hidden entries and entries without a name are left out. `dataDirs` empty: the
// XDG data directories ($XDG_DATA_HOME, then $XDG_DATA_DIRS). `locale` empty: the system locale.
// Unreadable files are skipped. Any thread (reads files only).
std::vector<DesktopApplication> installedApplications(
    const std::vector<std::string>& dataDirs = {}, const std::string& locale = {});

} // namespace wf
