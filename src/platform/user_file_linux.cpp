#include "platform/user_file.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::platform {

namespace fs = std::filesystem;

namespace {

std::unexpected<Error> os_failure(int code)
{
    return std::unexpected(os_error(code));
}

Result<void> write_all(int fd, std::string_view content)
{
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return os_failure(errno);
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// The file a path finally names: symbolic links are followed (a relative
// link from its own folder), also to a target that does not exist yet.
Result<fs::path> final_target(const fs::path& path)
{
    fs::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st { };
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::error_code ec;
        fs::path link = fs::read_symlink(current, ec);
        if (ec)
            return os_failure(ec.value());
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    return os_failure(ELOOP);
}

} // namespace

Error not_a_regular_file(unsigned mode)
{
    const char* kind = nullptr;
    if (S_ISFIFO(mode))
        kind = "FIFO";
    else if (S_ISDIR(mode))
        kind = "폴더";
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = "장치";
    else if (S_ISSOCK(mode))
        kind = "소켓";
    else if (S_ISLNK(mode))
        kind = "심볼릭 링크";
    if (kind == nullptr)
        return Error("일반 파일이 아닙니다");
    return Error(fmt::format("일반 파일이 아닙니다({})", kind));
}

Result<UniqueFd> open_user_file(const fs::path& path, int access)
{
    // O_NONBLOCK makes the open of a FIFO without a writer (or a reader)
    // return at once; O_NOCTTY keeps a terminal from becoming ours.
    auto opened = open_fd(path.c_str(), access | O_NONBLOCK | O_NOCTTY);
    if (!opened)
        return os_failure(opened.error());
    UniqueFd fd = std::move(*opened);
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return os_failure(errno);
    if (!S_ISREG(st.st_mode))
        return std::unexpected(not_a_regular_file(st.st_mode));
    // Only now, on a regular file, blocking I/O again.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return os_failure(errno);
    return fd;
}

Result<std::string> read_user_file(const fs::path& path, std::size_t max_bytes)
{
    UniqueFd fd = TRY(open_user_file(path, O_RDONLY));
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return os_failure(errno);
    return read_to_end(fd.get(), max_bytes, static_cast<std::uintmax_t>(st.st_size));
}

Result<void> replace_user_file(const fs::path& path, std::string_view content)
{
    const fs::path target = TRY(final_target(path));
    struct stat st { };
    bool exists = ::stat(target.c_str(), &st) == 0;
    // Renaming over a FIFO or a device would take it away; writing into it
    // could block. Neither is done.
    if (exists && !S_ISREG(st.st_mode))
        return std::unexpected(not_a_regular_file(st.st_mode));

    // A name of its own for every writer, in the target's folder, so the
    // rename stays within one file system and two writers never share one.
    // mkostemp makes a new regular file (O_EXCL): nothing else can be there.
    std::string temp = target.string() + ".tmpXXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd)
        return os_failure(errno);
    Result<void> written;
    if (::fchmod(fd.get(), exists ? (st.st_mode & 07777) : 0644) != 0)
        written = os_failure(errno);
    if (written && exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        (void)::fchown(fd.get(), st.st_uid, st.st_gid);
    if (written)
        written = write_all(fd.get(), content);
    if (written && ::fsync(fd.get()) != 0)
        written = os_failure(errno);
    if (int closed = fd.close(); closed != 0 && written)
        written = os_failure(closed);
    if (written && ::rename(temp.c_str(), target.c_str()) != 0)
        written = os_failure(errno);
    if (!written)
        ::unlink(temp.c_str());
    return written;
}

Result<std::optional<fs::path>> move_aside(const fs::path& path, std::string_view suffix)
{
    for (unsigned number = 1;; ++number) {
        fs::path aside = path;
        aside += std::string(suffix);
        if (number > 1)
            aside += fmt::format("-{}", number);
        // RENAME_NOREPLACE fails with EEXIST instead of replacing a file
        // that exists; a file system without it (EINVAL) gets a look first.
        int r = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (r != 0 && errno == EINVAL) {
            struct stat st { };
            if (::lstat(aside.c_str(), &st) == 0)
                errno = EEXIST;
            else
                r = ::rename(path.c_str(), aside.c_str());
        }
        if (r == 0)
            return std::optional<fs::path>(std::move(aside));
        if (errno == ENOENT)
            return std::optional<fs::path> {};
        if (errno != EEXIST || number == 10000)
            return os_failure(errno);
    }
}

} // namespace quorvel::platform
