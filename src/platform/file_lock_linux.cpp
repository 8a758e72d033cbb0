#include "platform/file_lock.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvel::platform {

std::string LockFailure::message() const
{
    return std::strerror(held ? EWOULDBLOCK : error);
}

static std::unexpected<LockFailure> failure(int error)
{
    return std::unexpected(LockFailure { false, error });
}

std::expected<FileLock, LockFailure> FileLock::try_lock(
    const std::filesystem::path& path, LockOpen mode) noexcept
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
    if (fd < 0)
        return failure(errno == ELOOP ? EPERM : errno);
    FileLock lock { UniqueFd(fd) };
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return failure(errno);
    if (!S_ISREG(st.st_mode) || (mode == LockOpen::ExistingOnly && st.st_uid != ::geteuid()))
        return failure(EPERM);
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        if (errno == EWOULDBLOCK)
            return std::unexpected(LockFailure { true, 0 });
        return failure(errno);
    }
    return lock;
}

} // namespace quorvel::platform
