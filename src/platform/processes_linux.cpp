/*
 * Manages child processes started through start_process and finds other processes through /proc.
 * ChildProcess holds one child's pid, an optional read end of its standard-output pipe and a
 * reaped flag. end_owned_child, run by the destructor and by move assignment, kills the child's
 * group and reaps it unless wait, has_exited or release marked it reaped first. spawn_process
 * builds a ProcessStart with a group of the child's own and keeps the pipe's read end in the
 * returned object. The scan reads each numeric /proc entry's cmdline and comm, matches the
 * executable name first and then the token as a whole word.
 */
#include "platform/processes.hpp"

#include "platform/process_start.hpp"
#include "platform/unique_fd.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace quorvel::platform {

namespace fs = std::filesystem;

// The moved-from object is left with pid -1 and marked reaped, so its destructor neither kills nor
// waits.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1))
    , stdout_fd_(std::move(other.stdout_fd_))
    , reaped_(std::exchange(other.reaped_, true))
{ }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    // A self-assignment skips this; otherwise the child held here is killed and reaped before the
    // other's child is taken over.
    if (this != &other) {
        end_owned_child();
        pid_ = std::exchange(other.pid_, -1);
        stdout_fd_ = std::move(other.stdout_fd_);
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
    stdout_fd_.reset();
    // A child nobody holds any more would run on unseen and, once ended,
    // stay a zombie: its group is ended and the child reaped here.
    if (pid_ > 0 && !reaped_) {
        ::kill(-pid_, SIGKILL);
        // -pid_ addresses the whole group, whose id is the child's pid because the child leads it;
        // waitpid is retried after EINTR until the child is collected.
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) { }
        reaped_ = true;
    }
    // Cleared even when nothing was killed, so a second call does nothing.
    pid_ = -1;
}

pid_t ChildProcess::release()
{
    // Marked reaped so end_owned_child will not kill it; from now on the caller must wait for the
    // child or it stays a zombie once ended.
    reaped_ = true;
    return std::exchange(pid_, -1);
}

int ChildProcess::take_stdout()
{
    return stdout_fd_.release();
}

std::optional<bool> ChildProcess::has_exited()
{
    if (reaped_)
        return true;
    int status = 0;
    pid_t r;
    do {
        // With WNOHANG, waitpid gives 0 while the child runs, its pid once it has ended, and -1 on
        // failure.
        r = waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return std::nullopt;
    if (r == 0)
        return false;
    // Once reaped the pid may be reused by another process, so later calls answer from the flag.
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
    // Only a held child's group is signalled; the child is not reaped here.
    if (pid_ > 0)
        ::kill(-pid_, SIGKILL);
}

Result<ChildProcess> spawn_process(
    const fs::path& program, const std::vector<std::string>& args, const SpawnOptions& options)
{
    // own_group is what lets kill_group and end_owned_child reach the child's descendants through
    // the group id.
    ProcessStart start { .program = program.string(),
        .args = args,
        .own_group = true,
        .nice = options.nice,
        .environment = options.environment,
        .ends_with_starter = options.ends_with_starter };
    UniqueFd out_read;
    UniqueFd out_write;
    if (options.capture_stdout) {
        auto out = make_pipe();
        if (!out)
            return fail(std::strerror(out.error().sys_errno()));
        out_read = std::move(out->read);
        out_write = std::move(out->write);
        // The child gets the write end as standard output; this process's copy closes when
        // out_write leaves scope, so the reader sees end-of-file once the child side closes.
        start.stdout_to = ChildStream::to(out_write.get());
    }
    auto pid = start_process(start);
    if (!pid)
        return fail(std::strerror(pid.error().sys_errno()));
    // out_read.release() gives -1 when no pipe was made.
    return ChildProcess(*pid, out_read.release());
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
    // Every occurrence is checked: in "a-tok tok" with token "tok", the match at 2 follows '-' and
    // is rejected, the one at 6 follows a space and ends the text, so it is accepted.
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
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return content;
    // Appending can throw on allocation; the noexcept function turns that into empty text.
    try {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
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
        // More than nine digits are skipped so the conversion to pid_t cannot overflow.
        if (name.size() > 9)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self)
            continue;
        std::string cmdline = read_small_file(it->path() / "cmdline");
        if (cmdline.empty())
            continue; // kernel threads and processes that already ended
        // The text before the first NUL; the whole cmdline when there is none.
        std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
        std::string comm = read_small_file(it->path() / "comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        // comm is compared with exe_name cut to 15 bytes: exe_name "abcdefghijklmnopq" (17 bytes)
        // matches comm "abcdefghijklmno".
        bool name_matches = fs::path(argv0).filename().string() == exe_name
            || (!comm.empty() && comm == exe_name.substr(0, kCommNameMax));
        if (!name_matches)
            continue;
        // Arguments are joined with spaces, which are not name characters, so a token ends as a
        // word at an argument's end.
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
    // Signal 0 only checks; EPERM means the process exists but may not be signalled by this user.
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
    // The umask can only remove bits, so the folder gets the owner's bits at most.
    if (mkdir(dir.c_str(), 0700) == 0)
        return {};
    int e = errno;
    struct stat st { };
    // lstat does not follow links, so a symbolic link at dir is not a directory here and gives
    // EEXIST instead of being removed.
    if (e == EEXIST && lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == geteuid()) {
        std::error_code ignored;
        // Removal errors are ignored; the second mkdir reports what is left.
        fs::remove_all(dir, ignored);
        if (mkdir(dir.c_str(), 0700) == 0)
            return {};
        e = errno;
    }
    return fail(std::strerror(e));
}

} // namespace quorvel::platform
