#include "records/text_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

static Error os_error(int code)
{
    return Error(fmt::format("{} (os error {})", std::strerror(code), code));
}

Result<std::string> read_text_file(const fs::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error(errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::unexpected(os_error(EISDIR));
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int code = errno;
            ::close(fd);
            return std::unexpected(os_error(code));
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

static Result<void> write_all(int fd, std::string_view content)
{
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_error(errno));
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// The file a path finally names: a symbolic link is followed (also a
// dangling one), so that replacing the file keeps the user's link.
static fs::path resolve_links(const fs::path& path)
{
    fs::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)) || ec)
            break;
        fs::path next = fs::read_symlink(target, ec);
        if (ec)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

Result<void> write_file_replacing(const fs::path& link_path, std::string_view content)
{
    fs::path path = resolve_links(link_path);
    // A target that is a folder cannot be replaced by a file.
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return std::unexpected(os_error(EISDIR));

    fs::path temp = path;
    temp += fmt::format(".tmp{}", ::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(os_error(errno));
    auto written = write_all(fd, content);
    // A replaced file keeps its permissions (a private cfg.json stays private).
    if (written && exists && ::fchmod(fd, st.st_mode & 07777) != 0)
        written = std::unexpected(os_error(errno));
    if (written && ::fsync(fd) != 0)
        written = std::unexpected(os_error(errno));
    if (::close(fd) != 0 && written)
        written = std::unexpected(os_error(errno));
    if (written && ::rename(temp.c_str(), path.c_str()) != 0)
        written = std::unexpected(os_error(errno));
    if (!written)
        ::unlink(temp.c_str());
    return written;
}
