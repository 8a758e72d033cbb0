#include "platform/process_start.hpp"

#include "platform/unique_fd.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <linux/close_range.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvel::platform {

ExecStrings::ExecStrings(std::vector<std::string> words)
    : words_(std::move(words))
{
    pointers_.reserve(words_.size() + 1);
    for (auto& word : words_)
        pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
}

std::vector<std::string> argv_words(
    const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

static std::string_view name_of(std::string_view entry)
{
    return entry.substr(0, entry.find('='));
}

std::vector<std::string> environment_words(
    char* const* base, const std::vector<std::string>& overrides)
{
    std::vector<std::string> words;
    for (char* const* e = base; e && *e; ++e) {
        std::string_view entry(*e);
        bool overridden = false;
        for (const auto& o : overrides)
            overridden = overridden || name_of(o) == name_of(entry);
        if (!overridden)
            words.emplace_back(entry);
    }
    words.insert(words.end(), overrides.begin(), overrides.end());
    return words;
}

namespace {

// The files exec tries, in order: the program itself, or with a PATH search
// each folder of PATH (the system's default path when PATH is unset; an
// empty entry is the current folder).
std::vector<std::string> exec_candidates(const ProcessStart& start)
{
    const std::string& program = start.program;
    if (!start.search_path || program.empty() || program.find('/') != std::string::npos)
        return { program };
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/bin:/usr/bin";
    std::vector<std::string> candidates;
    for (;;) {
        std::size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        candidates.push_back(folder.empty() ? program : std::string(folder) + "/" + program);
        if (colon == std::string_view::npos)
            break;
        folders.remove_prefix(colon + 1);
    }
    return candidates;
}

// The child's set-up between fork and exec. Only async-signal-safe calls are
// made there: another thread may have held a lock of the allocator at the
// fork. Every signal is blocked on entry (the parent blocked them before the
// fork), so none of this program's handlers runs in the child.
struct ChildPlan {
    const ProcessStart* start;
    /// What becomes the child's descriptors 0, 1 and 2; -1 keeps ours.
    int stdio[3];
    char* const* argv;
    char* const* envp;
    std::vector<const char*> candidates;
    sigset_t final_mask;
    /// The write end of the pipe that reports a failed exec.
    int report;
    /// This program's process id, taken before the fork.
    pid_t parent;
};

void set_child_streams(const int (&stdio)[3])
{
    for (int target = 0; target < 3; ++target) {
        int fd = stdio[target];
        if (fd < 0)
            continue;
        // dup2 onto itself keeps the close-on-exec flag: clear it instead.
        if (fd == target)
            fcntl(fd, F_SETFD, 0);
        else
            dup2(fd, target);
    }
}

void reset_child_signals(ChildSignals signals)
{
    if (signals == ChildSignals::Inherited)
        return;
    struct sigaction defaults { };
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    if (signals == ChildSignals::AllDefaults) {
        for (int sig = 1; sig < NSIG; ++sig)
            sigaction(sig, &defaults, nullptr);
    } else {
        for (int sig : { SIGPIPE, SIGINT, SIGTERM, SIGCHLD })
            sigaction(sig, &defaults, nullptr);
    }
}

// No descriptor of this program (sockets, other children's pipes) may live
// on in the child: a pipe held open by a stray child would never reach
// end-of-file. Where close_range is missing, all but the report pipe close
// now.
void close_our_descriptors(int report)
{
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 4096; ++fd) {
            if (fd != report)
                close(fd);
        }
    }
}

// Runs the first candidate that can be run; returns only when none could,
// with the error number to report. As the shell's PATH search: a file that is
// missing or not in a folder sends exec on to the next candidate, one that
// may not be run is reported when no later one runs, and any other failure
// ends the search.
int exec_first_candidate(const ChildPlan& plan)
{
    int error = ENOENT;
    bool denied = false;
    for (const char* candidate : plan.candidates) {
        execve(candidate, plan.argv, plan.envp);
        error = errno;
        bool try_next = error == EACCES || error == ENOENT || error == ESTALE || error == ENOTDIR
            || error == ENODEV || error == ETIMEDOUT;
        if (!try_next)
            return error;
        denied = denied || error == EACCES;
    }
    return denied ? EACCES : error;
}

// The parent-death signal is set before anything else of the child runs.
// The starting thread waits in start_process until the exec, so it cannot
// end in between; only the whole program can, and then the signal was never
// sent: the child is re-parented, which getppid tells, and ends at once.
// A prctl that fails is reported as a failed start.
void end_with_starter(const ChildPlan& plan)
{
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        int error = errno;
        ssize_t ignored = write(plan.report, &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    if (getppid() != plan.parent)
        _exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan)
{
    const ProcessStart& start = *plan.start;
    if (start.ends_with_starter)
        end_with_starter(plan);
    if (start.own_group)
        setpgid(0, 0);
    if (start.nice != 0)
        setpriority(PRIO_PROCESS, 0, start.nice);
    set_child_streams(plan.stdio);
    reset_child_signals(start.signals);
    close_our_descriptors(plan.report);
    sigprocmask(SIG_SETMASK, &plan.final_mask, nullptr);
    int error = exec_first_candidate(plan);
    ssize_t ignored = write(plan.report, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// Forks with every signal blocked, so that none of our handlers runs in the
// child before its exec; the child ends up with `plan.final_mask`, this
// thread with its mask as before. The child's pid, or -1 with errno set.
pid_t fork_child(ChildPlan& plan, ChildSignals signals)
{
    sigset_t all, ours;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &ours);
    if (signals == ChildSignals::Inherited)
        plan.final_mask = ours;
    else
        sigemptyset(&plan.final_mask);
    pid_t pid = fork();
    if (pid == 0)
        run_child(plan);
    int fork_errno = errno;
    pthread_sigmask(SIG_SETMASK, &ours, nullptr);
    errno = fork_errno;
    return pid;
}

// Waits until the child ran its program (the report pipe reaches its end at
// the exec) or reported why it could not: then the child is reaped and its
// error number returned. 0 when the program runs.
int await_exec(const UniqueFd& report, pid_t pid)
{
    int exec_errno = 0;
    ssize_t n;
    do {
        n = read(report.get(), &exec_errno, sizeof exec_errno);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof exec_errno))
        return 0;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return exec_errno;
}

// The descriptor a stream of the child is given; -1 leaves ours in place.
int stream_fd(const ChildStream& stream, int null_fd)
{
    switch (stream.kind) {
    case ChildStream::Kind::NullDevice:
        return null_fd;
    case ChildStream::Kind::Inherited:
        return -1;
    case ChildStream::Kind::Descriptor:
        return stream.fd;
    }
    return -1;
}

bool wants_null_device(const ProcessStart& start)
{
    for (const ChildStream* s : { &start.stdin_to, &start.stdout_to, &start.stderr_to }) {
        if (s->kind == ChildStream::Kind::NullDevice)
            return true;
    }
    return false;
}

} // namespace

// Everything the child needs is prepared before the fork.
Result<pid_t> start_process(const ProcessStart& start)
{
    const ExecStrings argv(argv_words(start.program, start.args));
    const ExecStrings envp(environment_words(environ, start.environment));
    const std::vector<std::string> candidates = exec_candidates(start);

    UniqueFd null_fd;
    if (wants_null_device(start)) {
        auto opened = open_fd("/dev/null", O_RDWR);
        if (!opened)
            return std::unexpected(opened.error());
        null_fd = std::move(*opened);
    }
    // The child reports a failed exec through this pipe; a successful exec
    // closes it (close-on-exec), so the parent reads end-of-file.
    auto report = make_pipe();
    if (!report)
        return std::unexpected(report.error());

    ChildPlan plan { &start,
        { stream_fd(start.stdin_to, null_fd.get()), stream_fd(start.stdout_to, null_fd.get()),
            stream_fd(start.stderr_to, null_fd.get()) },
        argv.data(), envp.data(), {}, {}, report->write.get(), getpid() };
    for (const auto& candidate : candidates)
        plan.candidates.push_back(candidate.c_str());

    pid_t pid = fork_child(plan, start.signals);
    int fork_errno = errno;
    report->write.reset();
    null_fd.reset();
    if (pid < 0)
        return std::unexpected(os_error(fork_errno));
    // Also set the group here, so that a kill of the group right after the
    // start cannot miss a child that has not run yet.
    if (start.own_group)
        setpgid(pid, pid);
    if (int exec_errno = await_exec(report->read, pid); exec_errno != 0)
        return std::unexpected(os_error(exec_errno));
    return pid;
}

} // namespace quorvel::platform
