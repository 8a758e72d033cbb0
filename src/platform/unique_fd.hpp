#pragma once
// The one owner of a file descriptor: whoever holds a UniqueFd closes it by
// letting it go, on every path, so no early return can leak a descriptor
// into a program that runs for days.

#include "core/result.hpp"

#include <utility>

namespace quorvel::platform {

/// A move-only owner of one file descriptor (or of none, -1). The
/// descriptor is closed when the owner goes or is given another one.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept
        : fd_(fd)
    { }
    UniqueFd(UniqueFd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    { }
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    /// The descriptor, still owned here; -1 when there is none.
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    /// Hands the descriptor to the caller, who closes it from now on.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

    /// Closes the descriptor held (if any) and holds `fd` instead.
    void reset(int fd = -1) noexcept;

    /// Closes the descriptor now and reports the system's error number of
    /// the close (0 when it succeeded or there was none): for files whose
    /// last write errors only the close reveals.
    int close() noexcept;

private:
    int fd_ = -1;
};

/// Both ends of a pipe, each close-on-exec.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

/// A new close-on-exec pipe, or the error of the system's error number
/// (os_error).
Result<Pipe> make_pipe();

/// Opens `path` with `flags` (close-on-exec is added) and `mode`, retrying
/// when a signal interrupts the open; on failure the error of the system's
/// error number (os_error).
Result<UniqueFd> open_fd(const char* path, int flags, unsigned mode = 0);

} // namespace quorvel::platform
