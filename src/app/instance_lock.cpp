/*
 * Holds a single-instance claim as an flock on an open descriptor. `acquire` opens the file, tries
 * the lock and hands the descriptor to a new InstanceLock, which closes it in `release` or on
 * destruction. Closing drops the lock but leaves the file, so a file on disk does not mean an
 * instance is running.
 */
#include "app/instance_lock.h"

#include "core/base/xdg_dirs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wf {

InstanceLock::InstanceLock(int fd)
    : m_fd(fd)
{ }

InstanceLock::~InstanceLock()
{
    release();
}

std::filesystem::path InstanceLock::defaultPath()
{
    const std::string name = std::string(xdg::kApplicationId) + ".lock";
    if (const auto runtime = xdg::runtimeDir())
        return *runtime / name;
    return xdg::applicationDataFolder() / name;
}

Result<InstanceLock::Outcome> InstanceLock::acquire(
    const std::filesystem::path& path, std::unique_ptr<InstanceLock>& lock)
{
    const auto failure = [&](const char* step) {
        return Error { std::string(step) + " " + path.string() + ": " + std::strerror(errno) };
    };
    std::error_code error;
    // An existing folder keeps its permissions; only one that is missing here is made and narrowed
    // to its owner.
    if (!std::filesystem::exists(path.parent_path(), error)) {
        std::filesystem::create_directories(path.parent_path(), error);
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all, error);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        return failure("cannot open the instance lock");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may overwrite errno, which both the comparison and the message from `failure`
        // depend on.
        const int lockError = errno;
        ::close(fd);
        if (lockError == EWOULDBLOCK)
            return Outcome::heldElsewhere;
        errno = lockError;
        return failure("cannot lock");
    }
    // For whoever looks: the process that holds it.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Without the truncation a shorter number would leave old digits behind: 99 written over 12345
    // reads 99, then 45.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    lock.reset(new InstanceLock(fd));
    return Outcome::acquired;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace wf
