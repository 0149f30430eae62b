// The file steps of the move into ~/Applications, on a temporary home with its own trash.
#include "core/install/desktop_entry.h"
#include "core/install/install_location.h"
#include "platform/linux/applications_mover.h"
#include "support/temporary_directory.h"

#include <QDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace wf {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the smallest bundle these tests need. The marker is the whole content of bin/wrenfold, so
// reading that one file later tells which bundle ended up at a place. Parent folders are made
// first because an ofstream does not create them.
void makeBundle(const fs::path& root, const std::string& marker)
{
    fs::create_directories(root / "bin");
    fs::create_directories(root / "share" / "wrenfold" / "resources" / "en.lproj");
    std::ofstream(root / "bin" / "wrenfold") << marker;
    std::ofstream(root / "share" / "wrenfold" / "resources" / "en.lproj" / "Localizable.strings")
        << "\"a\" = \"b\";\n";
    // The target is relative to bin, so the link still points at its own bundle's program after
    // the folder is copied or moved.
    fs::create_symlink("wrenfold", root / "bin" / "wf");
}

// Points HOME and the XDG folders at a temporary home for the test, and back afterwards.
class TemporaryHome : public testing::Test {
protected:
    void SetUp() override
    {
        // The old values are saved before the first setenv. A variable that was not set is kept as
        // nullopt, which is different from one set to an empty string.
        for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME" }) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        fs::create_directories(home / ".config");
        // These folder names differ from the English defaults, so the places test passes only if
        // this file is read and $HOME in it is expanded.
        std::ofstream(home / ".config" / "user-dirs.dirs")
            << "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
        // The folders must exist, since fs::canonical in the places test throws for a missing
        // path.
        fs::create_directories(home / "Téléchargements");
        fs::create_directories(home / "Bureau");
    }
    // Variables that were unset before are removed again rather than set to empty, so tests that
    // run later in this process see the environment as it was.
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // Follows the trash layout under XDG_DATA_HOME, where the items themselves lie in Trash/files.
    // The name is the last part of the trashed path.
    fs::path trashed(const std::string& name) const
    {
        return home / ".local/share/Trash/files" / name;
    }

    TemporaryDirectory home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(TemporaryHome, UserPlacesUseTheLocalizedFolderNames)
{
    const auto places = ApplicationsMover::userPlaces();
    // Paths compare as text, so the expected side is resolved too; otherwise a temporary folder
    // reached through a symlink would look different.
    EXPECT_EQ(places.downloads, fs::canonical(home / "Téléchargements"));
    EXPECT_EQ(places.desktop, fs::canonical(home / "Bureau"));
    EXPECT_FALSE(places.user.empty());
    // This folder is never created, so the verdict has to come from its path and the places alone.
    const auto bundle = places.downloads / "wrenfold-1.0-linux-x86_64";
    EXPECT_EQ(InstallLocation::evaluate(bundle, places), InstallLocation::Source::downloads);
    // Only the home part goes through canonical, because SetUp does not create the applications
    // folder.
    EXPECT_EQ(ApplicationsMover::applicationsFolder(),
        fs::canonical(home.path()) / ".local/share/applications");
}

TEST_F(TemporaryHome, CopiesIntoApplicationsAfterTrashingAnOlderCopy)
{
    const auto source = home / "Téléchargements" / "wrenfold-2.0-linux-x86_64";
    makeBundle(source, "new");
    const auto destination = InstallLocation::destination(home.path());
    // Same layout as the source with another marker: "new" at the destination and "old" in the
    // trash together prove a replacement, not a merge or a deletion.
    makeBundle(destination, "old");

    const auto copied = ApplicationsMover(destination).copy(source);
    ASSERT_TRUE(copied) << copied.error().message;
    EXPECT_EQ(*copied, destination);
    EXPECT_EQ(read(destination / "bin" / "wrenfold"), "new");
    // is_symlink looks at the entry itself, so a copy that followed the link and wrote a second
    // program file would fail here.
    EXPECT_TRUE(fs::is_symlink(destination / "bin" / "wf"));
    EXPECT_EQ(read(trashed("Wrenfold") / "bin" / "wrenfold"), "old")
        << "the old copy is in the trash";
    EXPECT_FALSE(fs::exists(destination.parent_path() / ".Wrenfold.partial"));

    // The started copy goes to the trash too, never deleted.
    ASSERT_TRUE(ApplicationsMover::moveToTrash(source));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(read(trashed("wrenfold-2.0-linux-x86_64") / "bin" / "wrenfold"), "new");

    // The source is already in the trash at this point, so the launcher must name the program at
    // the destination.
    ASSERT_TRUE(
        ApplicationsMover::addLauncher(destination, ApplicationsMover::applicationsFolder()));
    const std::string entry
        = read(ApplicationsMover::applicationsFolder() / DesktopEntry::kFileName);
    EXPECT_EQ(DesktopEntry::value(entry, "Exec"), (destination / "bin" / "wrenfold").string());
}

TEST_F(TemporaryHome, AFailedCopyLeavesNothingHalfDone)
{
    const auto destination = InstallLocation::destination(home.path());
    // The source does not exist. The failure must come back as an error value, with neither the
    // destination nor a partial folder left beside it.
    const auto copied = ApplicationsMover(destination).copy(home / "no-such-bundle");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message, "copyFailed");
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_FALSE(fs::exists(destination.parent_path() / ".Wrenfold.partial"));
}

TEST_F(TemporaryHome, AnOlderCopyThatCannotBeTrashedStopsTheCopy)
{
    // Something at the destination that the trash cannot take: a dangling name on a path whose
    // trash folder is a file.
    const auto destination = InstallLocation::destination(home.path());
    makeBundle(destination, "old");
    // The ofstream below cannot create its parent folder, and nothing before this has made it.
    fs::create_directories(home / ".local/share");
    std::ofstream(home / ".local/share/Trash") << "not a folder";
    const auto source = home / "Bureau" / "wrenfold";
    // The source is a complete bundle, so the trash step is the one thing here that can fail.
    makeBundle(source, "new");
    const auto copied = ApplicationsMover(destination).copy(source);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message, "replaceFailed");
    EXPECT_EQ(read(destination / "bin" / "wrenfold"), "old") << "nothing was copied";
}

} // namespace
} // namespace wf
