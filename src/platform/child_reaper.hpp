#pragma once
// One collector for every child process the program starts and does not
// wait for (browsers opened for the user, sound players, helper tools): a
// program that runs for days must not pile up zombies.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace quorvel::platform {

/// Names a child handed to the reaper; 0 never names one.
using ChildTicket = std::uint64_t;

/// Hands a started child to the reaper thread, which waits for it in the
/// background. The child must not be waited for by anyone else. The thread
/// starts with the first child and belongs to background_threads(): the
/// program's end stops it, and children still running then are left to the
/// system; a child handed over after that starts it again.
ChildTicket reap_in_background(pid_t pid);

/// Sends SIGTERM to the child of `ticket` when it has not ended yet. The
/// child is still unreaped then, so its pid cannot name another process.
void terminate_child(ChildTicket ticket);

/// How many handed-over children have not been reaped yet.
std::size_t children_awaiting_reap();

} // namespace quorvel::platform
