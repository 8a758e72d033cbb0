#pragma once
// Exclusive advisory locks on files (flock), held by an owner object. The
// kernel releases such a lock when its last descriptor closes, so a lock
// outlives no owner, however the owner ends (a crash or SIGKILL included).

#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <filesystem>

namespace quorvel::platform {

/// How FileLock::try_lock opens the file.
enum class LockOpen {
    /// Creates the file; an existing file (or anything else there) fails.
    CreateNew,
    /// Creates the file when it is missing, else opens it.
    CreateOrOpen,
    /// Opens an existing regular file of this user only; a missing file
    /// fails with ENOENT, a symbolic link, another kind of file or another
    /// user's file with EPERM.
    ExistingOnly,
};

/// An exclusive lock on one file, released when the object goes. Its
/// descriptor is close-on-exec: no child process keeps the lock alive.
class FileLock {
public:
    /// Opens `path` as `mode` says and takes the lock without waiting. Why
    /// a lock was not taken is the error's kind and system error number:
    ///  - ErrorKind::LockHeld: another open of the file holds the lock
    ///    (another process, or another FileLock of this one); the number is
    ///    EWOULDBLOCK and the message the system's description of it.
    ///  - ErrorKind::NotCreated: a creating mode could make no file there
    ///    (nothing is at the path and its folder is not writable for this
    ///    user, or missing, or the file system is read-only); the number
    ///    says why, the message is os_error's.
    ///  - ErrorKind::Other: anything else. What is at the path instead of a
    ///    regular file (a FIFO, a symbolic link, ...) is EPERM with the
    ///    message not_a_regular_file ("일반 파일이 아닙니다(FIFO)"); every
    ///    other failure has os_error's message.
    static Result<FileLock> try_lock(const std::filesystem::path& path, LockOpen mode);

    FileLock() = default;

    bool holds() const { return static_cast<bool>(fd_); }

    /// True while the entry at `path` (not followed when it is a symbolic
    /// link) is the very file this lock holds, by device and inode: false
    /// once the file was removed, renamed or replaced, or its folder moved
    /// away, and false when no lock is held.
    bool is_at(const std::filesystem::path& path) const noexcept;

private:
    explicit FileLock(UniqueFd fd)
        : fd_(std::move(fd))
    { }
    UniqueFd fd_;
};

} // namespace quorvel::platform
