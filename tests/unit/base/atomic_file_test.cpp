/*
 * Checks that a file is replaced as a whole or not at all, and that temporary files don't pile up.
 * writeFileAtomically() writes a temporary file in the same folder and renames it over the target,
 * so the tests look at content, permissions and the folder's full listing after success and
 * failure. removeLeftoverTemporaryFiles() clears what an interrupted write left, matching names
 * strictly. Each test works in a fresh folder that is deleted afterwards.
 */
#include "core/base/atomic_file.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wf {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() replaces the X characters in place, so the pattern must be a writable string,
        // and it holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "wrenfold-atomic-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static mode_t mode(const fs::path& path)
    {
        // lstat() looks at the entry itself, so a symbolic link would not pass for its target. The
        // mask drops the file type and keeps the permission bits.
        struct stat st { };
        EXPECT_EQ(::lstat(path.c_str(), &st), 0);
        return st.st_mode & 07777;
    }
    // Names in the folder, to catch left-over temporary files.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to be comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

TEST_F(AtomicFileTest, WritesAndReplacesWithTheGivenPermissionsLeavingNoTemporaryFile)
{
    const fs::path file = folder / "history.bin";
    // The length is given because the text has a zero byte inside; without it the string would end
    // after "a".
    const std::string binary("a\0b\xff", 4);
    ASSERT_TRUE(writeFileAtomically(file, binary));
    EXPECT_EQ(read(file), binary);
    EXPECT_EQ(mode(file), 0600u);

    // Replacing an existing file of other permissions gives the new permissions, not the old.
    ::chmod(file.c_str(), 0666);
    ASSERT_TRUE(writeFileAtomically(file, "second", 0644));
    EXPECT_EQ(read(file), "second");
    EXPECT_EQ(mode(file), 0644u);

    ASSERT_TRUE(writeFileAtomically(file, ""));
    EXPECT_EQ(read(file), "");
    EXPECT_EQ(entries(), std::vector<std::string> { "history.bin" });
}

// The rename replaces the link's own name, so the file it pointed to keeps its content.
TEST_F(AtomicFileTest, ReplacesASymbolicLinkInsteadOfWritingThroughIt)
{
    const fs::path target = folder / "target";
    const fs::path link = folder / "link";
    ASSERT_TRUE(writeFileAtomically(target, "target"));
    fs::create_symlink(target, link);
    ASSERT_TRUE(writeFileAtomically(link, "new"));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(read(link), "new");
    EXPECT_EQ(read(target), "target");
}

// Two failures at different steps: without the folder no temporary file can be created, while a
// folder in the target's place stops only the final rename.
TEST_F(AtomicFileTest, FailureNamesTheFileAndLeavesTheFolderAsItWas)
{
    const auto missing = writeFileAtomically(folder / "no-such-folder" / "x.json", "data");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("x.json"), std::string::npos);

    // A folder in the way: the rename fails after the temporary file was written.
    fs::create_directory(folder / "occupied");
    const auto blocked = writeFileAtomically(folder / "occupied", "data");
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(fs::is_directory(folder / "occupied"));
    EXPECT_EQ(entries(), std::vector<std::string> { "occupied" });
}

// A write that fails half-way (here: the file size limit, as a full disk would) must not leave the
// temporary file behind.
TEST_F(AtomicFileTest, AWriteThatFailsHalfWayRemovesItsTemporaryFile)
{
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 100,000 bytes run past the 4096 allowed. The result is checked only after limit and handler
    // are restored, since an ASSERT that fails returns at once and would leave them changed for
    // later tests.
    const auto result = writeFileAtomically(folder / "history.bin", std::string(100'000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("cannot write"), std::string::npos);
    EXPECT_TRUE(entries().empty());
}

// A leftover is a regular file named by a dot, the file's name, ".tmp-" and exactly six letters or
// digits. Each look-alike below breaks one or more of these conditions.
TEST_F(AtomicFileTest, RemovesOnlyTheLeftoversOfAnInterruptedWriteOfThatFile)
{
    const auto make = [&](const std::string& name, std::size_t size) {
        std::ofstream(folder / name, std::ios::binary) << std::string(size, 'x');
    };
    make("history.bin", 10);
    make(".history.bin.tmp-Ab12Cz", 100);
    make(".history.bin.tmp-000000", 20);
    // Look-alikes that must stay.
    make("notes.tmp-123456", 1);
    make(".notes.tmp-123456", 1);
    make("history.bin.tmp-abcdef", 1);
    make(".history.bin.tmp-12345", 1);
    make(".history.bin.tmp-1234567", 1);
    make(".history.bin.tmp-12-456", 1);
    make(".snippet-list.json.tmp-abcdef", 1);
    // "folder" and "link00" have the right six characters, so only the type of the entry keeps
    // this directory and the link below from being removed.
    fs::create_directory(folder / ".history.bin.tmp-folder");
    make("target", 5);
    fs::create_symlink(folder / "target", folder / ".history.bin.tmp-link00");
    // Taken from the real listing less the two leftovers, so any other file that vanishes shows up
    // as a difference.
    std::vector<std::string> expected = entries();
    std::erase(expected, ".history.bin.tmp-Ab12Cz");
    std::erase(expected, ".history.bin.tmp-000000");
    if (::geteuid() == 0) {
        // Another user's file of the right name is not ours to delete.
        make(".history.bin.tmp-other1", 1);
        // Giving a file to another owner needs root, so this case is run only then and added to
        // the expected names.
        ASSERT_EQ(::chown((folder / ".history.bin.tmp-other1").c_str(), 4242, 4242), 0);
        expected.push_back(".history.bin.tmp-other1");
        std::sort(expected.begin(), expected.end());
    }

    const LeftoverFiles removed = removeLeftoverTemporaryFiles(folder, "history.bin");
    EXPECT_EQ(removed.count, 2u);
    // The sizes of the two removed files, 100 and 20 bytes.
    EXPECT_EQ(removed.bytes, 120u);
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(read(folder / "target"), "xxxxx");

    // A folder that does not exist (yet) is nothing to clean.
    EXPECT_EQ(removeLeftoverTemporaryFiles(folder / "missing", "history.bin").count, 0u);
}

} // namespace
} // namespace wf
