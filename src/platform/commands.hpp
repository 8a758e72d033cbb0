#pragma once
// Helper programs of the desktop (URL openers, the sound player, the MIME
// registry tool, the fallback notification sender), started without a shell:
// every argument reaches the program as one argument, whatever it holds.

#include "core/result.hpp"
#include "platform/child_reaper.hpp"
#include "platform/wait_limit.hpp"

#include <string>
#include <vector>

namespace quorvel::platform {

/// A program and its arguments (argv[1]…). A program without a slash is
/// looked up in PATH.
struct Command {
    std::string program;
    std::vector<std::string> args;

    bool operator==(const Command&) const = default;
};

struct CommandOutcome {
    /// The exit status, or 128 plus the signal number when a signal ended it.
    int exit_code = -1;
    /// What the program wrote on standard error.
    std::string err;
};

/// Runs the command to its end. Standard input and output are the null
/// device, standard error is collected; the child inherits no descriptor of
/// ours beyond these three. The error says why it could not be started.
Result<CommandOutcome> run_command(const Command& command);

/// run_command within `limit`: when the deadline passes or the stop flag
/// rises first, the program is killed (SIGKILL) and reaped, and the error
/// says that it ran out of time ("시간 초과") or was stopped ("중단됨").
Result<CommandOutcome> run_command(const Command& command, const WaitLimit& limit);

/// Starts the command in a process group of its own, with the three standard
/// streams on the null device and no other descriptor of ours, and hands it
/// to the reaper instead of waiting for it.
Result<ChildTicket> start_command(const Command& command);

} // namespace quorvel::platform
