#include "platform/processes.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1))
    , stdout_fd_(std::exchange(other.stdout_fd_, -1))
    , reaped_(std::exchange(other.reaped_, true))
{ }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        end_owned_child();
        pid_ = std::exchange(other.pid_, -1);
        stdout_fd_ = std::exchange(other.stdout_fd_, -1);
        reaped_ = std::exchange(other.reaped_, true);
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    end_owned_child();
}

void ChildProcess::end_owned_child() noexcept
{
    if (stdout_fd_ >= 0)
        close(stdout_fd_);
    stdout_fd_ = -1;
    // A child nobody holds any more would run on unseen and, once ended,
    // stay a zombie: its group is ended and the child reaped here.
    if (pid_ > 0 && !reaped_) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) { }
        reaped_ = true;
    }
    pid_ = -1;
}

pid_t ChildProcess::release()
{
    reaped_ = true;
    return std::exchange(pid_, -1);
}

int ChildProcess::take_stdout()
{
    return std::exchange(stdout_fd_, -1);
}

std::optional<bool> ChildProcess::has_exited()
{
    if (reaped_)
        return true;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return std::nullopt;
    if (r == 0)
        return false;
    reaped_ = true;
    return true;
}

void ChildProcess::wait()
{
    if (reaped_ || pid_ <= 0)
        return;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) { }
    reaped_ = true;
}

void ChildProcess::kill_group() const
{
    if (pid_ > 0)
        ::kill(-pid_, SIGKILL);
}

// Everything the child needs is prepared before fork: after fork only
// async-signal-safe calls are allowed, since other threads may hold locks.
Result<ChildProcess> spawn_process(
    const fs::path& program, const std::vector<std::string>& args, const SpawnOptions& options)
{
    std::string program_text = program.string();
    std::vector<char*> argv;
    argv.push_back(program_text.data());
    std::vector<std::string> arg_copies = args;
    for (auto& a : arg_copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child's environment: ours, with the overridden names replaced.
    std::vector<std::string> env_copies;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        std::string_view name = entry.substr(0, entry.find('='));
        bool overridden = false;
        for (const auto& o : options.environment)
            overridden = overridden || std::string_view(o).substr(0, o.find('=')) == name;
        if (!overridden)
            env_copies.emplace_back(entry);
    }
    env_copies.insert(env_copies.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (auto& e : env_copies)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0)
        return fail(std::strerror(errno));
    int out_pipe[2] = { -1, -1 };
    if (options.capture_stdout && pipe2(out_pipe, O_CLOEXEC) != 0) {
        int e = errno;
        close(null_fd);
        return fail(std::strerror(e));
    }
    // The child reports a failed exec through this pipe; a successful exec
    // closes it (close-on-exec), so the parent reads end-of-file.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        int e = errno;
        close(null_fd);
        if (out_pipe[0] >= 0) {
            close(out_pipe[0]);
            close(out_pipe[1]);
        }
        return fail(std::strerror(e));
    }
    int nice_value = options.nice;
    int out_target = options.capture_stdout ? out_pipe[1] : null_fd;

    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (nice_value != 0)
            setpriority(PRIO_PROCESS, 0, nice_value);
        dup2(null_fd, 0);
        dup2(out_target, 1);
        dup2(null_fd, 2);
        // No descriptor of this program (sockets, other children's pipes)
        // may live on in the browser: a pipe held open by a stray child
        // would never reach end-of-file.
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd < 4096; ++fd) {
                if (fd != report[1])
                    close(fd);
            }
        }
        execve(argv[0], argv.data(), envp.data());
        int e = errno;
        ssize_t ignored = write(report[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    int fork_errno = errno;
    close(null_fd);
    close(report[1]);
    if (out_pipe[1] >= 0)
        close(out_pipe[1]);
    if (pid < 0) {
        close(report[0]);
        if (out_pipe[0] >= 0)
            close(out_pipe[0]);
        return fail(std::strerror(fork_errno));
    }
    // Also set the group here, so that a kill of the group right after the
    // start cannot miss a child that has not run yet.
    setpgid(pid, pid);

    int exec_errno = 0;
    ssize_t n;
    do {
        n = read(report[0], &exec_errno, sizeof exec_errno);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof exec_errno)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        if (out_pipe[0] >= 0)
            close(out_pipe[0]);
        return fail(std::strerror(exec_errno));
    }
    return ChildProcess(pid, out_pipe[0]);
}

static bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
        || c == '_' || c == '-';
}

static bool contains_word(std::string_view text, std::string_view token)
{
    if (token.empty())
        return false;
    for (std::size_t at = text.find(token); at != std::string_view::npos;
         at = text.find(token, at + 1)) {
        bool starts = at == 0 || !is_name_char(text[at - 1]);
        std::size_t end = at + token.size();
        bool ends = end == text.size() || !is_name_char(text[end]);
        if (starts && ends)
            return true;
    }
    return false;
}

// Reads a file of /proc with plain system calls. A process may end while its
// files are read (the read then fails with ESRCH); every failure counts as
// "no such process" and gives the empty text, never an exception.
static std::string read_small_file(const fs::path& path) noexcept
{
    std::string content;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    try {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                content.clear();
                break;
            }
            if (n == 0)
                break;
            content.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (...) {
        content.clear();
    }
    ::close(fd);
    return content;
}

static void scan_processes(
    std::string_view exe_name, std::string_view token, std::vector<pid_t>& found);

// The kernel keeps at most 15 bytes of a command name.
static constexpr std::size_t kCommNameMax = 15;

std::vector<pid_t> find_processes_by_cmdline(
    std::string_view exe_name, std::string_view token) noexcept
{
    std::vector<pid_t> found;
    // The scan runs in teardowns (destructors): nothing may escape it. A
    // failure part-way gives what was found so far.
    try {
        scan_processes(exe_name, token, found);
    } catch (...) { }
    return found;
}

static void scan_processes(
    std::string_view exe_name, std::string_view token, std::vector<pid_t>& found)
{
    std::error_code ec;
    fs::directory_iterator it("/proc", ec);
    if (ec)
        return;
    const pid_t self = getpid();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (name.size() > 9)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self)
            continue;
        std::string cmdline = read_small_file(it->path() / "cmdline");
        if (cmdline.empty())
            continue; // kernel threads and processes that already ended
        std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
        std::string comm = read_small_file(it->path() / "comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        bool name_matches = fs::path(argv0).filename().string() == exe_name
            || (!comm.empty() && comm == exe_name.substr(0, kCommNameMax));
        if (!name_matches)
            continue;
        for (char& c : cmdline) {
            if (c == '\0')
                c = ' ';
        }
        if (contains_word(cmdline, token))
            found.push_back(pid);
    }
}

bool process_exists(pid_t pid) noexcept
{
    if (pid <= 0)
        return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

void kill_process(pid_t pid)
{
    if (pid > 0)
        ::kill(pid, SIGKILL);
}

bool running_as_root()
{
    return geteuid() == 0;
}

Result<void> create_private_folder(const fs::path& dir)
{
    if (mkdir(dir.c_str(), 0700) == 0)
        return {};
    int e = errno;
    struct stat st { };
    if (e == EEXIST && lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == geteuid()) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        if (mkdir(dir.c_str(), 0700) == 0)
            return {};
        e = errno;
    }
    return fail(std::strerror(e));
}

} // namespace platform
