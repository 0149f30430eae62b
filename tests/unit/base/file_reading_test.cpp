/*
 * Checks the reading of whole files up to a size limit, where the outcome is a status rather than
 * just success or failure. Regular files are read, also through a symbolic link; other kinds of
 * entry are refused without waiting on them, and missing, oversized and unreadable files each have
 * their own status. The tests build real files, a FIFO and a socket in a temporary directory.
 */
#include "core/base/file_reading.h"
#include "support/temporary_directory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace wf {
namespace {

namespace fs = std::filesystem;
using Status = FileContents<std::string>::Status;

void write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(FileReading, ReadsARegularFileWholeAndThroughASymbolicLink)
{
    TemporaryDirectory dir;
    // Eight bytes with a zero byte and a line break inside, to show that the content is not
    // handled as a C string or by lines.
    const std::string text("a\0b\nlast", 8);
    write(dir / "file", text);
    fs::create_symlink(dir / "file", dir / "link");
    for (const char* name : { "file", "link" }) {
        SCOPED_TRACE(name);
        const auto read = readRegularFile(dir / name, 64);
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(read.bytes, text);
        EXPECT_TRUE(read.error.empty());
    }
    // The limit equals the file's size here, so this is the largest file that still passes.
    const auto bytes = readRegularFileBytes(dir / "file", 8);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::string(bytes.bytes.begin(), bytes.bytes.end()), text);
    // Empty files, and those that report no size (as in /proc), are read too.
    write(dir / "empty", "");
    // A limit of 0 still allows an empty file, as zero bytes don't exceed it.
    EXPECT_TRUE(readRegularFile(dir / "empty", 0).ok());
    // The kernel reports size 0 for this file though it has content, so a reader that trusted the
    // size would return nothing.
    const auto proc = readRegularFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(proc.ok()) << proc.error;
    EXPECT_NE(proc.bytes.find("Name:"), std::string::npos);
}

TEST(FileReading, RefusesWhatIsNotARegularFileWithoutBlockingOrReading)
{
    TemporaryDirectory dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "sock").string();
    // Strictly less leaves room for the closing zero byte, which the zeroed address already holds.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding creates the socket's entry in the directory; nothing needs to listen, as only the
    // type of the entry counts.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // A FIFO without a writer used to block the reader forever; /dev/zero never ends.
    for (const fs::path& path : { dir / "fifo", dir / "folder", dir / "sock", fs::path("/dev/zero"),
             fs::path("/dev/null") }) {
        SCOPED_TRACE(path.string());
        // The limit of 1 MiB is no help with a FIFO, where even opening for reading can wait for a
        // writer. The type must decide, and /dev/null is refused too although it would end at
        // once.
        const auto read = readRegularFile(path, 1 << 20);
        EXPECT_EQ(read.status, Status::notRegularFile);
        EXPECT_TRUE(read.bytes.empty());
        EXPECT_NE(read.error.find(path.string()), std::string::npos);
    }
    ::close(sock);
}

TEST(FileReading, TellsMissingTooLargeAndUnreadableApart)
{
    TemporaryDirectory dir;
    EXPECT_EQ(readRegularFile(dir / "none", 10).status, Status::missing);
    // A missing parent folder counts as missing too, not as a failure.
    EXPECT_EQ(readRegularFile(dir / "none" / "below", 10).status, Status::missing);

    write(dir / "ten", "0123456789");
    EXPECT_TRUE(readRegularFile(dir / "ten", 10).ok()); // the limit is inclusive
    // Ten bytes against a limit of nine: nothing is handed out, not even the first nine.
    const auto large = readRegularFile(dir / "ten", 9);
    EXPECT_EQ(large.status, Status::tooLarge);
    EXPECT_TRUE(large.bytes.empty());

    if (::geteuid() != 0) { // root reads whatever the permissions say
        ::chmod((dir / "ten").c_str(), 0);
        EXPECT_EQ(readRegularFile(dir / "ten", 10).status, Status::failed);
    }
}

} // namespace
} // namespace wf
