#include "core/base/atomic_file.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace wf {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

TEST_F(AtomicFileTest, WritesAndReplacesWithTheGivenPermissionsLeavingNoTemporaryFile)
{
    const fs::path file = folder / "history.bin";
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

} // namespace
} // namespace wf
