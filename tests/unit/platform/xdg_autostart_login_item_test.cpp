/*
 * Switches the login item on and off in a temporary autostart folder and checks the desktop entry
 * it leaves there. The state lives in that file: registering writes it, unregistering removes it,
 * and isEnabled goes by its presence and content. The tests cover a folder not yet made, an entry
 * switched off from outside, and a folder that cannot be made.
 */
#include "core/install/desktop_entry.h"
#include "platform/linux/xdg_autostart_login_item.h"
#include "support/temporary_directory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace wf {
namespace {

std::string read(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(XdgAutostartLoginItem, WritesReadsAndRemovesTheEntry)
{
    TemporaryDirectory dir;
    // Two levels are missing, so registering has to create the parent folder as well.
    const auto folder = dir / "config" / "autostart"; // not there yet
    XdgAutostartLoginItem item("/opt/My Apps/wrenfold/bin/wrenfold", folder);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.unregisterItem()) << "removing what is not there succeeds";

    ASSERT_TRUE(item.registerItem());
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.entryPath(), folder / "app.wrenfold.Wrenfold.desktop");
    const std::string text = read(item.entryPath());
    // The path contains a space, so Exec must quote it; the path without one in the next test
    // stays bare.
    EXPECT_EQ(DesktopEntry::value(text, "Exec"), "\"/opt/My Apps/wrenfold/bin/wrenfold\"");
    struct stat info { };
    ASSERT_EQ(stat(item.entryPath().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // The validator is optional: the shell returns 0 only where it is installed, and elsewhere the
    // check is skipped.
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
        EXPECT_EQ(
            std::system(("desktop-file-validate '" + item.entryPath().string() + "'").c_str()), 0);
    }

    ASSERT_TRUE(item.unregisterItem());
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(std::filesystem::exists(item.entryPath()));
}

TEST(XdgAutostartLoginItem, ASwitchedOffEntryIsOffAndRegisteringReplacesIt)
{
    TemporaryDirectory dir;
    XdgAutostartLoginItem item("/usr/bin/wrenfold", dir.path());
    // As a session settings tool leaves it when the user switches the item off there.
    std::ofstream(item.entryPath()) << "[Desktop Entry]\nType=Application\nExec=/old/wrenfold\n"
                                       "Hidden=true\n";
    // The file exists, so this fails if only its presence is checked; Hidden=true has to count as
    // off.
    EXPECT_FALSE(item.isEnabled());
    ASSERT_TRUE(item.registerItem());
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(DesktopEntry::value(read(item.entryPath()), "Exec"), "/usr/bin/wrenfold");
}

TEST(XdgAutostartLoginItem, AFolderThatCannotBeMadeIsAnErrorAndStaysOff)
{
    TemporaryDirectory dir;
    std::ofstream(dir / "autostart") << "a file where the folder should be";
    // A regular file has the folder's name, so the folder cannot be created. Building the item
    // still works, and the error appears on registering.
    XdgAutostartLoginItem item("/usr/bin/wrenfold", dir / "autostart");
    const auto result = item.registerItem();
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("autostart"), std::string::npos);
    EXPECT_FALSE(item.isEnabled());
}

} // namespace
} // namespace wf
