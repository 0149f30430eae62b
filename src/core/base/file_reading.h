#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace wf {

// The outcome of reading a whole file with readRegularFile.
template <class Buffer> struct FileContents {
    enum class Status {
        read, // `bytes` holds the whole file
        missing, // nothing at the path (or a folder on the way is missing)
        notRegularFile, // a folder, FIFO, socket or device
        tooLarge, // more than the limit
        failed, // cannot be opened or read (permissions, I/O error)
    };
    Status status = Status::failed;
    Buffer bytes;
    // Why it failed, naming the path, in words fit for the log; empty when read.
    std::string error;
    // The system's error number when opening or reading failed (`missing`, `failed`), else 0.
    int errorNumber = 0;
    // The status of the very file that was opened (all zero when it could not be opened), so a
    // caller can tell later whether the file on disk is still the one it read.
    struct stat info { };

    bool ok() const { return status == Status::read; }
};

// Reads the whole file at `path`, which must be a regular file (a symbolic link to one is
// followed) of at most `maxBytes` bytes. Anything else is refused before a byte is read: the
// file is opened without blocking (a FIFO with no writer would otherwise hang the caller) and its
// type checked on the open descriptor, so it cannot be swapped in between; an endless device
// such as /dev/zero never gets read, and a file larger than the limit (or growing past it while
// it is read) is refused rather than filling the memory. Any thread.
FileContents<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);
FileContents<std::vector<std::uint8_t>> readRegularFileBytes(
    const std::filesystem::path& path, std::size_t maxBytes);

} // namespace wf
