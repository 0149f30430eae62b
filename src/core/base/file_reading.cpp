#include "core/base/file_reading.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wf {

namespace {

template <class Buffer> using Contents = FileContents<Buffer>;

template <class Buffer>
Contents<Buffer> failure(typename Contents<Buffer>::Status status,
    const std::filesystem::path& path, std::string why, int errorNumber = 0)
{
    Contents<Buffer> result;
    result.status = status;
    result.error = path.string() + ": " + why;
    result.errorNumber = errorNumber;
    return result;
}

template <class Buffer>
Contents<Buffer> readWhole(const std::filesystem::path& path, std::size_t maxBytes)
{
    using Status = typename Contents<Buffer>::Status;
    // O_NONBLOCK: opening a FIFO for reading otherwise waits for a writer. O_NOCTTY: a terminal
    // device must not become the controlling terminal just by being looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // A socket (or a device without a driver) cannot be opened at all.
        const Status status = error == ENOENT || error == ENOTDIR ? Status::missing
            : error == ENXIO || error == ENODEV                   ? Status::notRegularFile
                                                                  : Status::failed;
        return failure<Buffer>(status, path, std::strerror(error), error);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };

    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        return failure<Buffer>(Status::failed, path, std::strerror(error), error);
    }
    const auto refuse = [&](Status status, std::string why, int errorNumber = 0) {
        auto refused = failure<Buffer>(status, path, std::move(why), errorNumber);
        refused.info = info;
        return refused;
    };
    if (!S_ISREG(info.st_mode))
        return refuse(Status::notRegularFile,
            S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file");
    const auto tooLarge = [&] {
        return refuse(Status::tooLarge, "is larger than " + std::to_string(maxBytes) + " bytes");
    };
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        return tooLarge();

    Contents<Buffer> result;
    result.info = info;
    // Files such as those in /proc report no size: the buffer grows as they are read.
    result.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    for (;;) {
        if (done == result.bytes.size()) {
            if (done > maxBytes)
                return tooLarge();
            // One byte past the limit tells a file that grew too large from one that just fits.
            result.bytes.resize(std::min(std::max<std::size_t>(done * 2, 65536), maxBytes + 1));
        }
        const ssize_t count = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            return refuse(Status::failed, std::strerror(error), error);
        }
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    if (done > maxBytes)
        return tooLarge();
    result.bytes.resize(done);
    result.status = Status::read;
    return result;
}

} // namespace

FileContents<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    return readWhole<std::string>(path, maxBytes);
}

FileContents<std::vector<std::uint8_t>> readRegularFileBytes(
    const std::filesystem::path& path, std::size_t maxBytes)
{
    return readWhole<std::vector<std::uint8_t>>(path, maxBytes);
}

} // namespace wf
