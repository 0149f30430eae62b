/*
 * Checks how desktop entries become applications, in two parts. The first fills a
 * DesktopApplication by hand and compares the window class worked out from its id, StartupWMClass
 * and Exec. The second writes entry files into a user and a system folder and checks which of them
 * installedApplications returns, and with which name and icon. No display or installed program is
 * needed.
 */
#include "platform/linux/desktop_applications.h"
#include "support/temporary_directory.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace wf {
namespace {

TEST(DesktopApplicationTest, WindowClassFollowsWhatToolkitsName)
{
    struct Case {
        const char* desktopId;
        const char* startupWMClass;
        const char* exec;
        const char* expected;
    };
    // In these rows an explicit StartupWMClass wins, then an id with dots is used as it stands,
    // then the program name from Exec with its first letter raised. Quotes, folders, arguments and
    // a leading env with its assignments are dropped. With no Exec the id is used: "tool" gives
    // "Tool".
    const Case cases[] = {
        { "firefox-esr", "Firefox-esr", "/usr/lib/firefox-esr/firefox-esr %u", "Firefox-esr" },
        { "org.gnome.TextEditor", "", "gnome-text-editor %U", "org.gnome.TextEditor" },
        { "gimp", "", "gimp-2.10 %U", "Gimp-2.10" },
        { "keepassxc", "", "\"/opt/KeePass XC/keepassxc\" %f", "Keepassxc" },
        { "spotify", "", "env LD_PRELOAD=x.so /usr/bin/spotify %U", "Spotify" },
        { "tool", "", "", "Tool" },
    };
    for (const Case& c : cases) {
        DesktopApplication app;
        app.desktopId = c.desktopId;
        app.startupWMClass = c.startupWMClass;
        app.exec = c.exec;
        EXPECT_EQ(app.windowClass(), c.expected) << c.desktopId;
    }
}

TEST(DesktopApplicationTest, EntriesAreReadByPrecedenceInTheLocale)
{
    TemporaryDirectory home, system;
    const auto write = [](const std::filesystem::path& dir, const char* name, const char* text) {
        std::filesystem::create_directories(dir / "applications");
        std::ofstream(dir / "applications" / name) << text;
    };
    // The locale passed below is de_DE while the key says only de, so the lookup has to fall back
    // from language and country to the language.
    write(home.path(), "editor.desktop",
        "[Desktop Entry]\nType=Application\nName=My Editor\nName[de]=Mein Editor\nIcon=ed\n"
        "Exec=editor\n");
    write(system.path(), "editor.desktop",
        "[Desktop Entry]\nType=Application\nName=System Editor\nExec=editor\n");
    write(system.path(), "gone.desktop",
        "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    // NoDisplay keeps an entry in the result with a flag, whereas Hidden, above, removes it.
    write(system.path(), "helper.desktop",
        "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
    write(system.path(), "link.desktop", "[Desktop Entry]\nType=Link\nName=Site\n");
    write(system.path(), "broken.desktop", "[Other]\nName=No main group\n");

    const auto apps
        = installedApplications({ home.path().string(), system.path().string() }, "de_DE");
    // Six files give two applications: the two editor entries count once, helper stays, and gone,
    // link and broken drop out.
    ASSERT_EQ(apps.size(), 2u);
    const auto editor = std::find_if(
        apps.begin(), apps.end(), [](const auto& a) { return a.desktopId == "editor"; });
    // Stops the test before the end iterator would be dereferenced.
    ASSERT_NE(editor, apps.end());
    EXPECT_EQ(editor->name, "Mein Editor") << "the user's entry hides the system's";
    EXPECT_EQ(editor->icon, "ed");
    const auto helper = std::find_if(
        apps.begin(), apps.end(), [](const auto& a) { return a.desktopId == "helper"; });
    ASSERT_NE(helper, apps.end());
    EXPECT_TRUE(helper->noDisplay);
}

} // namespace
} // namespace wf
