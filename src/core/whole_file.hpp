#pragma once
// A whole-file reader for files that are not the program's own (a file of
// /proc, the files the browser writes into its profile): plain
// system calls, a size limit (a device such as /dev/zero, or a huge file, is
// refused instead of growing memory without end), and errors that carry the
// system's own message. The program's own files are opened by
// platform/user_file.hpp, which reads regular files only and never blocks.

#include "core/limits.hpp"
#include "core/result.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

/// The largest small state or flag file read, 1 MiB.
inline constexpr std::size_t kMaxStateFileBytes = 1024 * 1024;

/// Reads `fd` to its end without closing it; content beyond `max_bytes` is
/// the error "파일이 너무 큽니다(최대 {} MiB)". `size_hint` (the size fstat
/// gave, 0 when unknown) is reserved at once.
inline Result<std::string> read_to_end(int fd, std::size_t max_bytes, std::uintmax_t size_hint = 0)
{
    auto too_big
        = [&] { return fail_fmt("파일이 너무 큽니다(최대 {} MiB)", max_bytes / (1024 * 1024)); };
    if (size_hint > max_bytes)
        return too_big();
    std::string content;
    try {
        content.reserve(static_cast<std::size_t>(size_hint));
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return std::unexpected(os_error(errno));
            }
            if (n == 0)
                break;
            if (content.size() + static_cast<std::size_t>(n) > max_bytes)
                return too_big();
            content.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(os_error(ENOMEM));
    }
    return content;
}

/// Reads the whole file as bytes. A folder is an error (EISDIR); content
/// beyond `max_bytes` is the error "파일이 너무 큽니다(최대 {} MiB)".
inline Result<std::string> read_whole_file(
    const std::filesystem::path& path, std::size_t max_bytes = kMaxPageBytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error(errno));
    struct stat st { };
    Result<std::string> content;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        content = std::unexpected(os_error(EISDIR));
    else
        content = read_to_end(fd, max_bytes, S_ISREG(st.st_mode) ? st.st_size : 0);
    ::close(fd);
    return content;
}

} // namespace quorvel
