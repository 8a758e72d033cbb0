#include "platform/user_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <linux/magic.h>
#include <new>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quorvel::platform {

namespace fs = std::filesystem;

namespace {

std::unexpected<Error> os_failure(int code)
{
    return std::unexpected(os_error(code));
}

// Reads the file `fd` holds to its end; content beyond `max_bytes` is
// the error "파일이 너무 큽니다(최대 {} MiB)". `size_hint` (the size fstat
// gave, 0 when unknown) is reserved at once.
Result<std::string> read_to_end(const UniqueFd& fd, std::size_t max_bytes, std::uintmax_t size_hint)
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
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return os_failure(errno);
            }
            if (n == 0)
                break;
            if (content.size() + static_cast<std::size_t>(n) > max_bytes)
                return too_big();
            content.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        return os_failure(ENOMEM);
    }
    return content;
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

// Whether `folder` lies on /proc: its entries (/proc/self/fd/1, the target
// of /dev/stdout and /dev/fd/1) name open descriptors, not files.
bool on_procfs(const fs::path& folder)
{
    struct statfs sf { };
    return ::statfs(folder.empty() ? "." : folder.c_str(), &sf) == 0
        && sf.f_type == PROC_SUPER_MAGIC;
}

// The file a path finally names: symbolic links are followed (a relative
// link from its own folder), also to a target that does not exist yet. A
// descriptor link of /proc on the way is refused: it names whatever a
// descriptor of this process holds (the file behind standard output, say),
// and replacing that by a rename would take the file away from under it.
Result<fs::path> final_target(const fs::path& path)
{
    fs::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (on_procfs(current.parent_path()))
            return std::unexpected(Error("일반 파일이 아닙니다(파일 설명자 링크)"));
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

// Terminals by their device numbers: the virtual consoles and serial lines
// (4), /dev/tty and /dev/console (5), and the pseudo-terminals (136-143).
bool is_terminal_device(dev_t rdev)
{
    unsigned major_number = major(rdev);
    return major_number == 4 || major_number == 5 || (major_number >= 136 && major_number <= 143);
}

bool is_anonymous_pipe(const struct statfs& sf)
{
    return sf.f_type == PIPEFS_MAGIC;
}

// What a stat of something that is not a regular file says it is; `sf` is
// the file system it lies on, when known.
Error refusal_for(const struct stat& st, const struct statfs* sf)
{
    if (S_ISFIFO(st.st_mode) && sf != nullptr && is_anonymous_pipe(*sf))
        return Error("일반 파일이 아닙니다(파이프)");
    if (S_ISCHR(st.st_mode) && is_terminal_device(st.st_rdev))
        return Error("일반 파일이 아닙니다(터미널)");
    return platform::not_a_regular_file(st.st_mode);
}

Error refusal_for(int fd, const struct stat& st)
{
    struct statfs sf { };
    return refusal_for(st, ::fstatfs(fd, &sf) == 0 ? &sf : nullptr);
}

Error refusal_for(const fs::path& path, const struct stat& st)
{
    struct statfs sf { };
    return refusal_for(st, ::statfs(path.c_str(), &sf) == 0 ? &sf : nullptr);
}

Result<void> set_blocking(int fd)
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return os_failure(errno);
    return {};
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

// Opens `path` without waiting and tells what it is. O_NONBLOCK makes the
// open of a FIFO without a writer (or a reader) return at once; O_NOCTTY
// keeps a terminal from becoming ours.
static Result<std::pair<UniqueFd, struct stat>> open_without_waiting(
    const fs::path& path, int access)
{
    auto opened = open_fd(path.c_str(), access | O_NONBLOCK | O_NOCTTY);
    if (!opened)
        return std::unexpected(std::move(opened).error());
    struct stat st { };
    if (::fstat(opened->get(), &st) != 0)
        return os_failure(errno);
    return std::pair { std::move(*opened), st };
}

Result<UniqueFd> open_user_file(const fs::path& path, int access)
{
    auto [fd, st] = TRY(open_without_waiting(path, access));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(refusal_for(fd.get(), st));
    // Only now, on a regular file, blocking I/O again.
    TRY_VOID(set_blocking(fd.get()));
    return std::move(fd);
}

Result<std::string> read_user_file(const fs::path& path, std::size_t max_bytes)
{
    UniqueFd fd = TRY(open_user_file(path, O_RDONLY));
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return os_failure(errno);
    return read_to_end(fd, max_bytes, static_cast<std::uintmax_t>(st.st_size));
}

Result<std::string> read_named_file(const fs::path& path, std::size_t max_bytes)
{
    auto [fd, st] = TRY(open_without_waiting(path, O_RDONLY));
    if (S_ISDIR(st.st_mode))
        return os_failure(EISDIR);
    // A pipe or a FIFO is read until its last writer closes it; one that has
    // no writer reads as empty at once, so nothing waits for a writer that
    // may never come.
    TRY_VOID(set_blocking(fd.get()));
    return read_to_end(
        fd, max_bytes, S_ISREG(st.st_mode) ? static_cast<std::uintmax_t>(st.st_size) : 0);
}

Result<void> replace_user_file(const fs::path& path, std::string_view content)
{
    // Renaming over a FIFO, a pipe, a terminal or a device would take it
    // away; writing into it could block. Neither is done. The path itself is
    // looked at first, as the system follows it: /dev/stdout names the pipe
    // or terminal of standard output, not a file.
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return std::unexpected(refusal_for(path, st));
    const fs::path target = TRY(final_target(path));
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return std::unexpected(refusal_for(target, st));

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
