#include "core/base/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wf {

namespace {

Error failure(const std::string& step, const std::filesystem::path& path, int error)
{
    return Error { step + " " + path.string() + ": " + std::strerror(error) };
}

int closeKeepingErrno(int fd)
{
    const int saved = errno;
    const int rc = ::close(fd);
    errno = saved;
    return rc;
}

constexpr std::string_view kTemporaryInfix = ".tmp-";
// mkostemp replaces these with letters and digits.
constexpr std::size_t kTemporaryUniqueLength = 6;

std::string temporaryNamePrefix(std::string_view fileName)
{
    // (Appended piece by piece: g++ 12 -O2 warns falsely (-Wrestrict) on "." + std::string.)
    std::string prefix = ".";
    prefix += fileName;
    prefix += kTemporaryInfix;
    return prefix;
}

bool isTemporaryNameOf(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + kTemporaryUniqueLength || !name.starts_with(prefix))
        return false;
    for (const char c : name.substr(prefix.size())) {
        const bool alnum
            = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum)
            return false;
    }
    return true;
}

} // namespace

Result<void> writeFileAtomically(
    const std::filesystem::path& path, std::string_view contents, mode_t permissions)
{
    const std::filesystem::path folder
        = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Hidden and unique, in the same folder so the rename cannot cross file systems. mkostemp
    // creates it 0600, so a secret is never readable by others while it is being written.
    std::string name = temporaryNamePrefix(path.filename().string());
    name.append(kTemporaryUniqueLength, 'X');
    std::string temporary = (folder / name).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("cannot create a temporary file next to", path, errno);

    const auto abandon = [&](const char* step) -> Result<void> {
        const int error = errno;
        closeKeepingErrno(fd);
        ::unlink(temporary.c_str());
        return failure(step, path, error);
    };

    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon("cannot write");
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        return abandon("cannot flush");
    // Before the rename, so the file never appears under its name with other permissions.
    if (::fchmod(fd, permissions) != 0)
        return abandon("cannot set the permissions of");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failure("cannot close", path, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failure("cannot replace", path, error);
    }

    // The rename is only durable once the folder's entry is on disk.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return failure("replaced, but cannot open the folder to flush it:", path, errno);
    // Some file systems cannot flush a folder (EINVAL); the rename stands there as well as it can.
    if (::fsync(dir) != 0 && errno != EINVAL) {
        const int error = errno;
        ::close(dir);
        return failure("replaced, but cannot flush the folder of", path, error);
    }
    ::close(dir);
    return {};
}

LeftoverFiles removeLeftoverTemporaryFiles(
    const std::filesystem::path& folder, std::string_view fileName)
{
    LeftoverFiles removed;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return removed;
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return removed;
    }
    const std::string prefix = temporaryNamePrefix(fileName);
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryNameOf(entry->d_name, prefix))
            continue;
        // The entry itself, never what a symbolic link points at.
        struct stat info { };
        if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != user)
            continue;
        if (::unlinkat(dir, entry->d_name, 0) != 0)
            continue;
        ++removed.count;
        removed.bytes += static_cast<std::uintmax_t>(info.st_size);
    }
    ::closedir(listing); // closes `dir` too
    return removed;
}

std::optional<FileStamp> fileStamp(const std::filesystem::path& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return fileStamp(info);
}

FileStamp fileStamp(const struct ::stat& info)
{
    const auto nanoseconds
        = [](const timespec& t) { return std::int64_t { t.tv_sec } * 1'000'000'000 + t.tv_nsec; };
    return FileStamp { static_cast<std::uintmax_t>(info.st_dev),
        static_cast<std::uintmax_t>(info.st_ino), static_cast<std::uintmax_t>(info.st_size),
        nanoseconds(info.st_mtim), nanoseconds(info.st_ctim) };
}

FolderLock::FolderLock(const std::filesystem::path& folder)
{
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    int result = 0;
    do
        result = ::flock(m_fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

} // namespace wf
