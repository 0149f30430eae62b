#pragma once

// Launch at login on the Linux desktop: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/app.wrenfold.Wrenfold.desktop, which every desktop session
// (GNOME, KDE Plasma, Xfce, LXQt, Cinnamon, MATE …) runs at login.

#include "core/install/login_item.h"

#include <filesystem>

namespace wf {

class XdgAutostartLoginItem final : public LoginItemService {
public:
    // The entry starts `program` (an absolute path: the running binary) and lives in
    // `autostartFolder`. Nothing is read or written until asked.
    XdgAutostartLoginItem(std::filesystem::path program, std::filesystem::path autostartFolder);

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when XDG_CONFIG_HOME is unset or not
    // absolute (as the XDG base directory rules say).
    static std::filesystem::path defaultFolder();
    // The running program, from /proc/self/exe.
    static std::filesystem::path runningProgram();

    // True when the entry is present and starts something (DesktopEntry::startsAtLogin). An
    // unreadable file counts as absent.
    bool isEnabled() const override;
    // Writes the entry for `program` (creating the folder, mode 0644, atomically), replacing
    // whatever was there, a switched-off entry included.
    Result<void> registerItem() override;
    // Removes the entry. Its absence is success.
    Result<void> unregisterItem() override;

    const std::filesystem::path& entryPath() const { return m_entry; }

private:
    std::filesystem::path m_program;
    std::filesystem::path m_entry;
};

} // namespace wf
