#include "platform/commands.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// posix_spawn attributes and file actions, released on every path.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
};

// The child starts with default signal dispositions and an empty mask, in
// its own process group when asked, with stdin and stdout on the null device
// and every descriptor above 2 closed.
int spawn(const Command& command, int stderr_fd, bool own_group, pid_t& pid)
{
    SpawnSetup setup;
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&setup.attr, 0);
    }
    posix_spawnattr_setflags(&setup.attr, flags);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);

    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    if (stderr_fd >= 0)
        posix_spawn_file_actions_adddup2(&setup.actions, stderr_fd, 2);
    else
        posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    std::vector<std::string> words;
    words.reserve(command.args.size() + 1);
    words.push_back(command.program);
    words.insert(words.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return posix_spawnp(
        &pid, command.program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
}

Error spawn_error(const Command& command, int code)
{
    return Error(fmt::format("{}: {}", command.program, std::strerror(code)));
}

} // namespace

Result<CommandOutcome> run_command(const Command& command)
{
    return run_command(command, WaitLimit { std::chrono::steady_clock::time_point::max() });
}

Result<CommandOutcome> run_command(const Command& command, const WaitLimit& limit)
{
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return std::unexpected(spawn_error(command, errno));
    pid_t pid = -1;
    int code = spawn(command, pipe_fds[1], false, pid);
    close(pipe_fds[1]);
    if (code != 0) {
        close(pipe_fds[0]);
        return std::unexpected(spawn_error(command, code));
    }
    CommandOutcome outcome;
    char buffer[4096];
    // The standard error pipe is watched in short slices, so the deadline
    // and the stop flag are seen even while the program writes nothing.
    std::optional<std::string> cut_short;
    for (;;) {
        if (limit.stopped()) {
            cut_short = "중단됨";
            break;
        }
        if (limit.expired()) {
            cut_short = "시간 초과";
            break;
        }
        pollfd watched { pipe_fds[0], POLLIN, 0 };
        int slice = static_cast<int>(std::min<std::int64_t>(limit.remaining().count(), 50));
        int ready = poll(&watched, 1, slice);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A chatty program must not make us hold unbounded text.
        if (outcome.err.size() < 64 * 1024)
            outcome.err.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    // A program that closed its standard error may still run: it gets what
    // is left of the time to end.
    while (!cut_short) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (limit.stopped())
            cut_short = "중단됨";
        else if (limit.expired())
            cut_short = "시간 초과";
        else
            usleep(10'000);
    }
    if (cut_short) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }
    if (cut_short)
        return std::unexpected(Error(fmt::format("{}: {}", command.program, *cut_short)));
    if (WIFEXITED(status))
        outcome.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.exit_code = 128 + WTERMSIG(status);
    return outcome;
}

Result<ChildTicket> start_command(const Command& command)
{
    pid_t pid = -1;
    int code = spawn(command, -1, true, pid);
    if (code != 0)
        return std::unexpected(spawn_error(command, code));
    return reap_in_background(pid);
}

} // namespace platform
