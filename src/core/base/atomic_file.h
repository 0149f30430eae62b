#pragma once

#include "core/base/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace wf {

// Replaces the file at `path` with `contents` so that a reader, or the file after a crash or
// power loss, sees either the old or the new contents, never a mix. A temporary file is written
// in the same folder, flushed to disk, given `permissions`, and renamed over `path`; then the
// folder is flushed so the rename itself is durable. The folder must exist. A symbolic link at
// `path` is replaced, not followed. On failure the old file is untouched, the temporary file is
// removed and the error says which step failed. Any thread; concurrent writers of one path each
// produce a whole file, the last rename wins.
Result<void> writeFileAtomically(
    const std::filesystem::path& path, std::string_view contents, mode_t permissions = 0600);

// What `removeLeftoverTemporaryFiles` removed.
struct LeftoverFiles {
    std::size_t count = 0;
    std::uintmax_t bytes = 0;
};

// Removes the temporary files that an interrupted `writeFileAtomically` of `folder / fileName`
// (a crash or a kill between creating and renaming it) can have left in `folder`: exactly the
// names "." + fileName + ".tmp-" + six letters or digits, and only regular files owned by this
// user. Symbolic links, folders, other owners' files and every other name are left alone. Call
// only while no write of that file can be running. A missing folder or a file that cannot be
// removed is skipped. Any thread.
LeftoverFiles removeLeftoverTemporaryFiles(
    const std::filesystem::path& folder, std::string_view fileName);

// What tells one version of a file from another when every writer replaces it whole by a rename
// (`writeFileAtomically`) or a hand edit rewrites it: its device and inode, size, modification
// and status-change times. Equal stamps mean the same version as far as a reader can tell.
struct FileStamp {
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    std::uintmax_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file at `path` (symbolic links followed); nullopt when there is none or it
// cannot be reached. Any thread.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);
// The stamp of a file whose status the caller already has (from `fstat` of the open file, so
// the stamp is that of the very version read).
FileStamp fileStamp(const struct ::stat& info);

// An exclusive advisory lock (flock) on a folder, held from construction to destruction, for the
// read-change-write of a file in it that several processes share. Waits for another holder.
// When the folder cannot be opened or locked, nothing is held (`held()` false) and the caller
// goes on unlocked: a lock that cannot be had must not stop the user's edit. Any thread.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace wf
