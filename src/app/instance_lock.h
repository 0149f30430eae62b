#pragma once

#include "core/base/result.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace wf {

// The lock that makes Wrenfold run once per user session: an advisory lock (flock) on a file in
// $XDG_RUNTIME_DIR, held for the life of the process and let go by the system however the
// process ends. It does not rest on the session bus: an instance that lost its bus connection
// (and with it the bus name) still holds it, so a second start cannot begin recording beside it.
class InstanceLock {
public:
    // What `acquire` found.
    enum class Outcome {
        acquired, // this process holds the lock
        heldElsewhere, // another process holds it: Wrenfold is running
    };

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // "$XDG_RUNTIME_DIR/app.wrenfold.Wrenfold.lock"; without a usable XDG_RUNTIME_DIR, a file in
    // the application's data folder (one instance per user rather than per session).
    static std::filesystem::path defaultPath();

    // Takes the lock at `path` without waiting, creating the file (0600, not following a
    // symbolic link) and its folder (0700) when missing. `lock` receives the held lock when the
    // outcome is `acquired`. Fails when the file cannot be created or locked at all.
    static Result<Outcome> acquire(
        const std::filesystem::path& path, std::unique_ptr<InstanceLock>& lock);

    // Lets the lock go now (a new instance may start from here on). Idempotent.
    void release();

private:
    explicit InstanceLock(int fd);
    int m_fd = -1;
};

} // namespace wf
