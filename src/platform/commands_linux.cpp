#include "platform/commands.hpp"

#include "platform/process_start.hpp"
#include "platform/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel::platform {

namespace {

// The child starts with default signal dispositions and an empty mask, in
// its own process group when asked, with stdin and stdout on the null device,
// standard error on `err` and every descriptor above 2 closed. A program
// without a slash is looked up in PATH.
Result<pid_t> spawn(const Command& command, ChildStream err, bool own_group)
{
    return start_process(ProcessStart { .program = command.program,
        .args = command.args,
        .search_path = true,
        .own_group = own_group,
        .stderr_to = err,
        .signals = ChildSignals::CommonDefaults });
}

Error spawn_error(const Command& command, int code)
{
    return Error(fmt::format("{}: {}", command.program, std::strerror(code)));
}

// Why the limit ends the run now, if it does.
std::optional<std::string_view> cut_short_by(const WaitLimit& limit)
{
    if (limit.stopped())
        return "중단됨";
    if (limit.expired())
        return "시간 초과";
    return std::nullopt;
}

// Reads the program's standard error into `err` until the pipe's end (or a
// read error); the pipe is watched in short slices, so the deadline and the
// stop flag are seen even while the program writes nothing. Returns why the
// limit cut the reading short, if it did.
std::optional<std::string_view> collect_stderr(int fd, const WaitLimit& limit, std::string& err)
{
    char buffer[4096];
    for (;;) {
        if (auto cut = cut_short_by(limit))
            return cut;
        pollfd watched { fd, POLLIN, 0 };
        int slice = static_cast<int>(std::min<std::int64_t>(limit.remaining().count(), 50));
        int ready = poll(&watched, 1, slice);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return std::nullopt;
        if (ready == 0)
            continue;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        // A chatty program must not make us hold unbounded text.
        if (err.size() < 64 * 1024)
            err.append(buffer, static_cast<std::size_t>(n));
    }
}

// Waits for the program's end within what is left of the limit: a program
// that closed its standard error may still run. Returns why the limit ended
// the wait, if it did; `status` holds the exit status otherwise.
std::optional<std::string_view> wait_within(pid_t pid, const WaitLimit& limit, int& status)
{
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return std::nullopt;
        if (auto cut = cut_short_by(limit))
            return cut;
        usleep(10'000);
    }
}

// The exit status, or 128 plus the signal number when a signal ended it.
int exit_code_of(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

Result<CommandOutcome> run_command(const Command& command)
{
    return run_command(command, WaitLimit { std::chrono::steady_clock::time_point::max() });
}

Result<CommandOutcome> run_command(const Command& command, const WaitLimit& limit)
{
    auto err_pipe = make_pipe();
    if (!err_pipe)
        return std::unexpected(spawn_error(command, err_pipe.error().sys_errno()));
    auto pid = spawn(command, ChildStream::to(err_pipe->write.get()), false);
    err_pipe->write.reset();
    if (!pid)
        return std::unexpected(spawn_error(command, pid.error().sys_errno()));
    CommandOutcome outcome;
    auto cut_short = collect_stderr(err_pipe->read.get(), limit, outcome.err);
    err_pipe->read.reset();
    int status = 0;
    if (!cut_short)
        cut_short = wait_within(*pid, limit, status);
    if (cut_short) {
        kill(*pid, SIGKILL);
        while (waitpid(*pid, &status, 0) < 0 && errno == EINTR) { }
        return std::unexpected(Error(fmt::format("{}: {}", command.program, *cut_short)));
    }
    outcome.exit_code = exit_code_of(status);
    return outcome;
}

Result<ChildTicket> start_command(const Command& command)
{
    auto pid = spawn(command, ChildStream::null_device(), true);
    if (!pid)
        return std::unexpected(spawn_error(command, pid.error().sys_errno()));
    return reap_in_background(*pid);
}

} // namespace quorvel::platform
