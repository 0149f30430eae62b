/*
 * Checks the text of the desktop entries that start the program at login and show it in the
 * launcher. Entries are built from a program path and read back with DesktopEntry::value, so the
 * tests depend on keys and values and not on the layout of the file. The quoting of Exec and the
 * rule for what counts as starting at login are covered by tables of cases.
 */
#include "core/install/desktop_entry.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

TEST(DesktopEntry, ExecArgumentQuotesAndEscapes)
{
    struct Case {
        const char* program;
        const char* written; // as it stands in the file
    };
    // A plain path stays bare, and a space or an apostrophe only adds quotes. Escaping happens in
    // two layers: the single backslash in /home/a\b/w becomes two by the quoting rule and four by
    // the file's string escape. A percent sign is doubled without quotes, because a single one
    // begins a field code in Exec.
    const Case cases[] = {
        { "/usr/bin/wrenfold", "/usr/bin/wrenfold" },
        { "/home/ana/My Apps/wrenfold", R"("/home/ana/My Apps/wrenfold")" },
        // Inside quotes ", `, $ and \ take a backslash, which the file's string escape doubles.
        { R"(/home/a"b/w)", R"("/home/a\\"b/w")" },
        { "/home/$USER/w", R"("/home/\\$USER/w")" },
        { "/home/a`id`/w", R"("/home/a\\`id\\`/w")" },
        { R"(/home/a\b/w)", R"("/home/a\\\\b/w")" },
        { "/home/100%/w", "/home/100%%/w" },
        { "/home/it's/w", R"("/home/it's/w")" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(DesktopEntry::execArgument(c.program), std::string(c.written));
    }
    // A relative path and a path with a line feed give no argument at all; a raw line feed would
    // end the Exec line early.
    EXPECT_EQ(DesktopEntry::execArgument("bin/wrenfold"), std::nullopt);
    EXPECT_EQ(DesktopEntry::execArgument("/home/a\nb/wrenfold"), std::nullopt);
}

TEST(DesktopEntry, AutostartEntryStartsThisProgramAfterThePanel)
{
    const auto entry = DesktopEntry::autostartEntry("/home/ana/Applications/Wrenfold/bin/wrenfold");
    ASSERT_TRUE(entry);
    EXPECT_EQ(DesktopEntry::value(*entry, "Exec"), "/home/ana/Applications/Wrenfold/bin/wrenfold");
    EXPECT_EQ(DesktopEntry::value(*entry, "Type"), "Application");
    EXPECT_EQ(DesktopEntry::value(*entry, "X-KDE-autostart-after"), "panel");
    EXPECT_TRUE(DesktopEntry::startsAtLogin(*entry));
}

TEST(DesktopEntry, WhatCountsAsStartingAtLogin)
{
    struct Case {
        const char* text;
        bool starts;
    };
    // Without a [Desktop Entry] group the answer is false, even for Hidden=false. Inside the group
    // an entry counts unless Hidden is true or the GNOME switch is false, and spaces around the
    // equals sign or CRLF line ends make no difference.
    const Case cases[] = {
        { "[Desktop Entry]\nType=Application\nExec=/usr/bin/wrenfold\n", true },
        { "[Desktop Entry]\nHidden=true\nExec=/usr/bin/wrenfold\n", false },
        { "[Desktop Entry]\nHidden = true\n", false },
        { "[Desktop Entry]\nHidden=false\n", true },
        { "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false },
        // Only the main group counts.
        { "[Desktop Entry]\nExec=x\n[Desktop Action quit]\nHidden=true\n", true },
        { "# a comment\n\n[Desktop Entry]\r\nHidden=true\r\n", false },
        { "", false },
        { "Hidden=false\n", false },
        { "[Other Group]\nExec=x\n", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DesktopEntry::startsAtLogin(c.text), c.starts);
    }
}

TEST(DesktopEntry, LauncherEntryPointsAtTheBundle)
{
    const auto entry = DesktopEntry::launcherEntry("/home/ana/Applications/Wrenfold/bin/wrenfold",
        "/home/ana/Applications/Wrenfold/share/icons/hicolor/scalable/apps/"
        "app.wrenfold.Wrenfold.svg");
    ASSERT_TRUE(entry);
    EXPECT_EQ(
        DesktopEntry::value(*entry, "TryExec"), "/home/ana/Applications/Wrenfold/bin/wrenfold");
    EXPECT_TRUE(DesktopEntry::value(*entry, "Icon")->ends_with("/app.wrenfold.Wrenfold.svg"));
    EXPECT_EQ(DesktopEntry::value(*entry, "Categories"), "Utility;");
    // With an empty icon path the entry names the icon instead, leaving the desktop to look it up
    // in its icon theme.
    EXPECT_EQ(DesktopEntry::value(*DesktopEntry::launcherEntry("/opt/w/bin/wrenfold", ""), "Icon"),
        "app.wrenfold.Wrenfold");
}

} // namespace
} // namespace wf
