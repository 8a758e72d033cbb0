#include "platform/self_exe.hpp"

#include "core/console.hpp"
#include "core/whole_file.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace platform {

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
    auto content = read_whole_file("/proc/self/cmdline");
    if (!content)
        return args;
    const std::string* text = &*content;
    // NUL-separated, each argument ended by a NUL; the first is the program.
    std::size_t start = 0;
    bool first = true;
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
    return static_cast<unsigned>(st.st_mode & 07777);
}

NewFile::NewFile(fs::path path, int fd)
    : path_(std::move(path))
    , fd_(fd)
{ }

NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_))
    , fd_(std::exchange(other.fd_, -1))
    , size_(other.size_)
{ }

NewFile::~NewFile()
{
    discard();
}

void NewFile::discard()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
}

Result<NewFile> NewFile::create(const fs::path& path)
{
    // O_EXCL refuses anything already there, a planted symbolic link included.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::unexpected(os_error(errno));
    return NewFile(path, fd);
}

Result<void> NewFile::write(std::string_view content)
{
    if (fd_ < 0)
        return std::unexpected(os_error(EBADF));
    while (!content.empty()) {
        ssize_t n = ::write(fd_, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int code = errno;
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
    if (fd_ < 0)
        return std::unexpected(os_error(EBADF));
    int failure = 0;
    // The creation mode passes through the umask; fchmod sets the bits exactly.
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0)
        failure = errno;
    if (failure == 0 && ::fsync(fd_) != 0)
        failure = errno;
    if (failure != 0) {
        discard();
        return std::unexpected(os_error(failure));
    }
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(path_.c_str());
        return std::unexpected(os_error(code));
    }
    return {};
}

Result<void> write_new_file(const fs::path& path, std::string_view content, unsigned mode)
{
    auto file = TRY(NewFile::create(path));
    TRY_VOID(file.write(content));
    return file.finish(mode);
}

Result<void> link_or_copy_file(const fs::path& from, const fs::path& to)
{
    if (::link(from.c_str(), to.c_str()) == 0)
        return {};
    // Only a file system without hard links (or one that forbids them here)
    // gets the copy; anything else, a name already taken included, fails.
    if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EMLINK)
        return std::unexpected(os_error(errno));
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return std::unexpected(os_error(errno));
    struct stat st { };
    if (::fstat(in, &st) != 0) {
        int code = errno;
        ::close(in);
        return std::unexpected(os_error(code));
    }
    auto copy = NewFile::create(to);
    if (!copy) {
        ::close(in);
        return std::unexpected(copy.error());
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int code = errno;
            ::close(in);
            return std::unexpected(os_error(code));
        }
        if (n == 0)
            break;
        if (auto written = copy->write(std::string_view(buffer, static_cast<std::size_t>(n)));
            !written) {
            ::close(in);
            return written;
        }
    }
    ::close(in);
    return copy->finish(static_cast<unsigned>(st.st_mode & 07777));
}

Result<void> start_program(const fs::path& program, const std::vector<std::string>& args,
    std::string_view env_name, std::string_view env_value)
{
    std::string program_text = program.string();
    std::vector<char*> argv;
    argv.push_back(program_text.data());
    std::vector<std::string> arg_copies(args);
    for (auto& a : arg_copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::string prefix = fmt::format("{}=", env_name);
    std::vector<std::string> env_copies;
    for (char** e = environ; e && *e; ++e) {
        if (!std::string_view(*e).starts_with(prefix))
            env_copies.emplace_back(*e);
    }
    env_copies.push_back(prefix + std::string(env_value));
    std::vector<char*> envp;
    for (auto& e : env_copies)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Only the standard three reach the new program, whatever was opened
    // without close-on-exec; signals start with their defaults, unblocked.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    int rc
        = posix_spawn(&pid, program_text.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        return std::unexpected(os_error(rc));
    return {};
}

void exit_process_now(int code)
{
    flush_console();
    ::_exit(code);
}

} // namespace platform
