/*
 * Implements the closing of UniqueFd and two sources of new owned descriptors. Both set
 * close-on-exec when the descriptor is created, so no program started later inherits them.
 */
#include "platform/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorvel::platform {

void UniqueFd::reset(int fd) noexcept
{
    // The number is swapped out before the close, so the object never holds a closed descriptor.
    int old = std::exchange(fd_, fd);
    if (old >= 0)
        ::close(old);
}

int UniqueFd::close() noexcept
{
    int fd = std::exchange(fd_, -1);
    if (fd < 0)
        return 0;
    return ::close(fd) == 0 ? 0 : errno;
}

Result<Pipe> make_pipe()
{
    int ends[2];
    // Setting O_CLOEXEC inside pipe2 leaves no moment in which another thread's exec could inherit
    // the ends.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return std::unexpected(os_error(errno));
    return Pipe { UniqueFd(ends[0]), UniqueFd(ends[1]) };
}

Result<UniqueFd> open_fd(const char* path, int flags, unsigned mode)
{
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::unexpected(os_error(errno));
    return UniqueFd(fd);
}

} // namespace quorvel::platform
