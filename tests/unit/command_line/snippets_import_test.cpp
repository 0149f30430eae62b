// `wrenfold snippets import` of what is not a snippet file: refused before a byte goes to the
// application, quickly, with a clear message and exit status 1. (It used to abort on a folder,
// run out of memory on /dev/zero, hang on a FIFO and abort inside libdbus on a huge file.)
#include "app/client_commands.h"
#include "core/config/l10n.h"
#include "support/temporary_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace wf::cli {
namespace {

TEST(SnippetsImportCommand, RefusesWhatIsNotASmallRegularFile)
{
    TemporaryDirectory dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    // One byte over the limit; sparse, so the test writes nothing.
    const int fd = ::open((dir / "huge.json").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (16 << 20) + 1), 0);
    ::close(fd);

    struct Case {
        std::string file;
        const char* key;
    };
    const Case cases[] = {
        { (dir / "folder").string(), "snippets.importNotRegular" },
        { (dir / "fifo").string(), "snippets.importNotRegular" },
        { "/dev/zero", "snippets.importNotRegular" },
        { (dir / "huge.json").string(), "snippets.importTooLarge" },
        { (dir / "missing.json").string(), "snippets.importUnreadable" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::istringstream in;
        std::ostringstream out, err;
        EXPECT_EQ(snippetsCommand({ "import", c.file }, in, out, err), exitNotFound);
        EXPECT_TRUE(out.str().empty());
        EXPECT_NE(err.str().find(c.file), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(L10n::lookup(c.key)), std::string::npos) << err.str();
    }
}

} // namespace
} // namespace wf::cli
