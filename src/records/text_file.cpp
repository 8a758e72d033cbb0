#include "records/text_file.hpp"

#include "core/whole_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

Result<std::string> read_text_file(const fs::path& path)
{
    return read_whole_file(path);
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

Result<void> write_file_replacing(const fs::path& path, std::string_view content)
{
    // A target that is a folder cannot be replaced by a file.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::unexpected(os_error(EISDIR));

    fs::path temp = path;
    temp += fmt::format(".tmp{}", ::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(os_error(errno));
    auto written = write_all(fd, content);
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
