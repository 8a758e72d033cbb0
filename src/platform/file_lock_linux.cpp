#include "platform/file_lock.hpp"

#include "platform/user_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvel::platform {

static std::unexpected<Error> failure(int error)
{
    return std::unexpected(os_error(error));
}

// What is at the path is no regular file: the file type bits (st_mode) of
// it name what it is.
static std::unexpected<Error> not_regular(unsigned mode)
{
    return std::unexpected(not_a_regular_file(mode).with_errno(EPERM));
}

Result<FileLock> FileLock::try_lock(const std::filesystem::path& path, LockOpen mode)
{
    // No symbolic link is followed and no terminal or FIFO can block the
    // open: a crafted entry in a shared folder cannot redirect the lock.
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    switch (mode) {
    case LockOpen::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    case LockOpen::CreateOrOpen:
        flags |= O_RDWR | O_CREAT;
        break;
    case LockOpen::ExistingOnly:
        flags |= O_RDONLY;
        break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return not_regular(S_IFLNK);
        // Whether the open failed on a file that is there (another user's,
        // say) or on making one where nothing is. A read-only file system
        // lets no one write there, a lock file of this user included.
        struct stat there { };
        if (mode != LockOpen::ExistingOnly
            && (error == EROFS || (::lstat(path.c_str(), &there) != 0 && errno == ENOENT))) {
            return std::unexpected(
                Error(ErrorKind::NotCreated, os_error(error).message()).with_errno(error));
        }
        return failure(error);
    }
    FileLock lock { UniqueFd(fd) };
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return failure(errno);
    if (!S_ISREG(st.st_mode))
        return not_regular(st.st_mode & S_IFMT);
    if (mode == LockOpen::ExistingOnly && st.st_uid != ::geteuid())
        return failure(EPERM);
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        if (errno == EWOULDBLOCK)
            return std::unexpected(
                Error(ErrorKind::LockHeld, std::strerror(EWOULDBLOCK)).with_errno(EWOULDBLOCK));
        return failure(errno);
    }
    return lock;
}

bool FileLock::is_at(const std::filesystem::path& path) const noexcept
{
    if (!fd_)
        return false;
    struct stat held { };
    struct stat there { };
    if (::fstat(fd_.get(), &held) != 0 || ::lstat(path.c_str(), &there) != 0)
        return false;
    return held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

} // namespace quorvel::platform
