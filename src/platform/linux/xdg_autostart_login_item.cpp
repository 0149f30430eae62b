#include "platform/linux/xdg_autostart_login_item.h"

#include "core/base/atomic_file.h"
#include "core/install/desktop_entry.h"

#include <cstdlib>
#include <fstream>

namespace wf {

XdgAutostartLoginItem::XdgAutostartLoginItem(
    std::filesystem::path program, std::filesystem::path autostartFolder)
    : m_program(std::move(program))
    , m_entry(std::move(autostartFolder) / DesktopEntry::kFileName)
{ }

std::filesystem::path XdgAutostartLoginItem::defaultFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config && std::filesystem::path(config).is_absolute())
        return std::filesystem::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".config" / "autostart";
}

std::filesystem::path XdgAutostartLoginItem::runningProgram()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

bool XdgAutostartLoginItem::isEnabled() const
{
    std::ifstream file(m_entry, std::ios::binary);
    if (!file)
        return false;
    // An autostart entry is a few hundred bytes; a huge file is not one of ours.
    constexpr std::streamsize kLimit = 64 * 1024;
    std::string buffer(kLimit, '\0');
    file.read(buffer.data(), kLimit);
    buffer.resize(static_cast<std::size_t>(file.gcount()));
    return DesktopEntry::startsAtLogin(buffer);
}

Result<void> XdgAutostartLoginItem::registerItem()
{
    const auto entry = DesktopEntry::autostartEntry(m_program);
    if (!entry)
        return Error { "the program's path cannot be written into an autostart entry: "
            + m_program.string() };
    std::error_code error;
    std::filesystem::create_directories(m_entry.parent_path(), error);
    if (error)
        return Error { "cannot create " + m_entry.parent_path().string() + ": " + error.message() };
    return writeFileAtomically(m_entry, *entry, 0644);
}

Result<void> XdgAutostartLoginItem::unregisterItem()
{
    std::error_code error;
    std::filesystem::remove(m_entry, error);
    if (error)
        return Error { "cannot remove " + m_entry.string() + ": " + error.message() };
    return {};
}

} // namespace wf
