#pragma once
// Child processes: starting a program in a process group of its own at a
// given nice value, asking whether it ended, killing its whole group, and
// finding processes by executable name and command line.

#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quorvel::platform {

/// A nice value for work that should yield to the user's programs.
inline constexpr int kBelowNormalNice = 10;

struct SpawnOptions {
    /// Standard output becomes a pipe readable through ChildProcess::take_stdout;
    /// otherwise it goes to the null device. Standard input and standard error
    /// always go to the null device.
    bool capture_stdout = false;
    /// The child's nice value (0 keeps the normal priority).
    int nice = 0;
    /// "NAME=value" entries that the child's environment holds in place of
    /// this program's variables of the same names (or in addition to them).
    std::vector<std::string> environment;
    /// The child is killed when the thread that started it ends, and so
    /// when this program ends, however it ends (ProcessStart::ends_with_starter).
    bool ends_with_starter = false;
};

/// A started child process: the leader of its own process group. Dropping
/// the object (destruction or move assignment over it) ends the child's whole
/// group and reaps the child, unless it ended and was reaped before or was
/// released on purpose with release().
class ChildProcess {
public:
    ChildProcess(pid_t pid, int stdout_fd)
        : pid_(pid)
        , stdout_fd_(stdout_fd)
    { }
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    /// Closes an untaken pipe, kills the child's group unless the child was
    /// reaped or released, and reaps it.
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    /// The read end of the standard-output pipe; the caller owns it from now
    /// on. -1 when there is none or it was taken before.
    int take_stdout();

    /// True once the child has ended (it is then reaped), false while it
    /// runs, nullopt when the question fails.
    std::optional<bool> has_exited();

    /// Waits until the child has ended and reaps it.
    void wait();

    /// Sends SIGKILL to every process of the child's process group.
    void kill_group() const;

    /// Lets the child run on past this object: returns its process id (-1
    /// when there is none) and forgets it, so the caller now waits for it.
    [[nodiscard]] pid_t release();

private:
    void end_owned_child() noexcept;

    pid_t pid_ = -1;
    UniqueFd stdout_fd_;
    bool reaped_ = false;
};

/// Starts `program` with `args` (argv[1]…) directly, without a shell, as the
/// leader of a new process group, with no inherited descriptors beyond the
/// standard three. The error holds the system's description of why the
/// program could not be started.
Result<ChildProcess> spawn_process(const std::filesystem::path& program,
    const std::vector<std::string>& args, const SpawnOptions& options = {});

/// The ids of processes other than this one whose executable name is
/// `exe_name` (the file name of their argv[0], or their kernel command name,
/// which for a script is the script's name) and whose command line contains
/// `token` as a whole word: the characters around it are not ASCII letters,
/// digits, '.', '_' or '-'.
std::vector<pid_t> find_processes_by_cmdline(
    std::string_view exe_name, std::string_view token) noexcept;

/// True when a process of id `pid` exists (whoever owns it), false when
/// there is none or `pid` is not a process id.
bool process_exists(pid_t pid) noexcept;

/// Sends SIGKILL to one process; failures are ignored.
void kill_process(pid_t pid);

/// True when this program runs with the superuser's effective user id.
bool running_as_root();

/// Creates `dir` as a new folder that only this user may enter. A folder of
/// this user that is already there (left by an earlier process) is removed
/// first; anything else there is an error with the system's description.
Result<void> create_private_folder(const std::filesystem::path& dir);

} // namespace quorvel::platform
