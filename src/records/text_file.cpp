#include "records/text_file.hpp"

#include "core/whole_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::records {

namespace fs = std::filesystem;

Result<std::string> read_text_file(const fs::path& path)
{
    return read_whole_file(path);
}

Result<std::string> read_state_file(const fs::path& path, std::size_t max_bytes)
{
    return read_regular_file(path, max_bytes);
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

// The file a path finally names: symbolic links are followed (a relative
// link from its own folder), also to a target that does not exist yet.
static Result<fs::path> final_target(const fs::path& path)
{
    fs::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st { };
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::error_code ec;
        fs::path link = fs::read_symlink(current, ec);
        if (ec)
            return std::unexpected(os_error(ec.value()));
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    return std::unexpected(os_error(ELOOP));
}

// A device, a pipe or another file that is not a regular one is written
// through: replacing it would put a regular file in its place.
static Result<void> write_through(const fs::path& path, std::string_view content)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error(errno));
    auto written = write_all(fd, content);
    if (::close(fd) != 0 && written)
        written = std::unexpected(os_error(errno));
    return written;
}

Result<void> write_file_replacing(const fs::path& path, std::string_view content)
{
    const fs::path target = TRY(final_target(path));
    struct stat st {};
    bool exists = ::stat(target.c_str(), &st) == 0;
    // A target that is a folder cannot be replaced by a file.
    if (exists && S_ISDIR(st.st_mode))
        return std::unexpected(os_error(EISDIR));
    if (exists && !S_ISREG(st.st_mode))
        return write_through(target, content);

    // A name of its own for every writer, in the target's folder, so the
    // rename stays within one file system and two writers never share one.
    std::string temp = target.string() + ".tmpXXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error(errno));
    // The replacement keeps the mode (and, where allowed, the owner) of the
    // file it replaces; a new file gets rw-r--r--.
    Result<void> written;
    if (::fchmod(fd, exists ? (st.st_mode & 07777) : 0644) != 0)
        written = std::unexpected(os_error(errno));
    if (written && exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        (void)::fchown(fd, st.st_uid, st.st_gid);
    if (written)
        written = write_all(fd, content);
    if (written && ::fsync(fd) != 0)
        written = std::unexpected(os_error(errno));
    if (::close(fd) != 0 && written)
        written = std::unexpected(os_error(errno));
    if (written && ::rename(temp.c_str(), target.c_str()) != 0)
        written = std::unexpected(os_error(errno));
    if (!written)
        ::unlink(temp.c_str());
    return written;
}

} // namespace quorvel::records
