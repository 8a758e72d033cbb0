/*
 * Linux file operations for replacing the running program: its path comes from /proc/self/exe and
 * its arguments from /proc/self/cmdline. NewFile creates a file exclusively with owner-only bits,
 * collects writes, and in finish sets the exact mode, syncs and closes; a failure before that, or
 * dropping the object, unlinks the file. write_new_file and the copy branch of link_or_copy_file
 * both write through NewFile, so a failed write leaves no partial file. start_program passes a
 * ProcessStart with inherited streams and default signals to start_process.
 */
#include "platform/self_exe.hpp"

#include "core/console.hpp"
#include "platform/process_start.hpp"
#include "platform/unique_fd.hpp"
#include "platform/user_file.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvel::platform {

namespace fs = std::filesystem;

Result<fs::path> current_exe()
{
    std::error_code ec;
    fs::path path = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::unexpected(os_error(ec.value()));
    return path;
}

std::vector<std::string> current_arguments()
{
    std::vector<std::string> args;
    // An unreadable file gives no arguments rather than an error.
    auto content = read_user_file("/proc/self/cmdline", kMaxPageBytes);
    if (!content)
        return args;
    const std::string* text = &*content;
    // NUL-separated, each argument ended by a NUL; the first is the program.
    std::size_t start = 0;
    bool first = true;
    // "prog\0-v\0x\0" gives "-v" and "x"; two NULs in a row give an empty argument, which is kept.
    while (start < text->size()) {
        std::size_t end = text->find('\0', start);
        if (end == std::string::npos)
            end = text->size();
        if (!first)
            args.emplace_back(text->substr(start, end - start));
        first = false;
        start = end + 1;
    }
    return args;
}

Result<void> rename_file(const fs::path& from, const fs::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return std::unexpected(os_error(errno));
    return {};
}

Result<unsigned> permission_bits(const fs::path& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return std::unexpected(os_error(errno));
    // 07777 keeps permission, set-id and sticky bits and drops the type: mode 0100755 gives 0755.
    return static_cast<unsigned>(st.st_mode & 07777);
}

NewFile::NewFile(fs::path path, UniqueFd fd)
    : path_(std::move(path))
    , fd_(std::move(fd))
{ }

// The other object keeps no descriptor, so its destructor's discard does not unlink the file.
NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_))
    , fd_(std::move(other.fd_))
    , size_(other.size_)
{ }

NewFile::~NewFile()
{
    discard();
}

void NewFile::discard()
{
    // A finished or discarded file has no descriptor, so it is not unlinked here.
    if (!fd_)
        return;
    fd_.reset();
    ::unlink(path_.c_str());
}

Result<NewFile> NewFile::create(const fs::path& path)
{
    // O_EXCL refuses anything already there, a planted symbolic link included.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return std::unexpected(os_error(errno));
    return NewFile(path, std::move(fd));
}

Result<void> NewFile::write(std::string_view content)
{
    if (!fd_)
        return std::unexpected(os_error(EBADF));
    while (!content.empty()) {
        ssize_t n = ::write(fd_.get(), content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int code = errno;
            // The file is removed at once; later write or finish calls then get EBADF.
            discard();
            return std::unexpected(os_error(code));
        }
        content.remove_prefix(static_cast<std::size_t>(n));
        size_ += static_cast<std::uint64_t>(n);
    }
    return {};
}

Result<void> NewFile::finish(unsigned mode)
{
    if (!fd_)
        return std::unexpected(os_error(EBADF));
    int failure = 0;
    // The creation mode passes through the umask; fchmod sets the bits exactly.
    if (::fchmod(fd_.get(), static_cast<mode_t>(mode)) != 0)
        failure = errno;
    if (failure == 0 && ::fsync(fd_.get()) != 0)
        failure = errno;
    if (failure != 0) {
        discard();
        return std::unexpected(os_error(failure));
    }
    // A failed close still counts as a failure; with the descriptor gone, the file is unlinked by
    // name.
    if (int code = fd_.close(); code != 0) {
        ::unlink(path_.c_str());
        return std::unexpected(os_error(code));
    }
    return {};
}

Result<void> write_new_file(const fs::path& path, std::string_view content, unsigned mode)
{
    // TRY returns early on failure, and the file's destructor then removes it.
    auto file = TRY(NewFile::create(path));
    TRY_VOID(file.write(content));
    return file.finish(mode);
}

Result<void> link_or_copy_file(const fs::path& from, const fs::path& to)
{
    // A hard link gives the new name to the same file at once, with no copy and no window where
    // `to` is partial.
    if (::link(from.c_str(), to.c_str()) == 0)
        return {};
    // Only a file system without hard links (or one that forbids them here)
    // gets the copy; anything else, a name already taken included, fails.
    if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EMLINK)
        return std::unexpected(os_error(errno));
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
        return std::unexpected(os_error(errno));
    struct stat st { };
    if (::fstat(in.get(), &st) != 0)
        return std::unexpected(os_error(errno));
    // NewFile::create refuses an existing `to`, so the copy never overwrites anything.
    auto copy = TRY(NewFile::create(to));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(os_error(errno));
        if (n == 0)
            break;
        TRY_VOID(copy.write(std::string_view(buffer, static_cast<std::size_t>(n))));
    }
    in.reset();
    // The copy takes the bits read from the same descriptor it copied; a read failure above
    // returns early and copy's destructor removes the partial file.
    return copy.finish(static_cast<unsigned>(st.st_mode & 07777));
}

Result<void> start_program(const fs::path& program, const std::vector<std::string>& args,
    std::string_view env_name, std::string_view env_value)
{
    // Only the standard three reach the new program, whatever was opened
    // without close-on-exec; signals start with their defaults, unblocked.
    // It stays in this program's process group and is not waited for: this
    // process ends right after starting it.
    auto pid = start_process(ProcessStart { .program = program.string(),
        .args = args,
        .stdin_to = ChildStream::inherited(),
        .stdout_to = ChildStream::inherited(),
        .stderr_to = ChildStream::inherited(),
        .environment = { fmt::format("{}={}", env_name, env_value) },
        .signals = ChildSignals::AllDefaults });
    // The start error is passed on unchanged.
    if (!pid)
        return std::unexpected(std::move(pid).error());
    return {};
}

void exit_process_now(int code)
{
    // _exit does not flush C stdio buffers, so pending console output is written first.
    flush_console();
    ::_exit(code);
}

} // namespace quorvel::platform
