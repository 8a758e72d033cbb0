/*
 * Routes SIGHUP, SIGINT and SIGTERM to the atomic flag of the innermost StopSignals object through
 * a process-wide atomic pointer that the handler reads. Construction swaps that pointer in and
 * then installs the handlers. Destruction restores the saved handlers and then the previous
 * pointer, so nesting unwinds correctly only when objects end in reverse order of creation.
 */
#include "platform/stop_signals.hpp"

#include <csignal>

namespace quorvel::platform {

namespace {

constexpr int kStopSignals[] = { SIGHUP, SIGINT, SIGTERM };
constexpr int kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// The handler stores nothing while this is null.
std::atomic<std::atomic<bool>*> stop_target { nullptr };

// Signal handlers have C linkage; static keeps their names out of the
// program's external names, where a namespace cannot hold them.
extern "C" {

static void raise_stop_target(int)
{
    if (std::atomic<bool>* target = stop_target.load())
        target->store(true);
}

static void ignore_broken_pipe(int)
{ }

}

} // namespace

StopSignals::StopSignals(std::atomic<bool>& target)
    : previous_target_(stop_target.exchange(&target))
{
    // A signal handler may only touch lock-free atomics, because a lock held by the interrupted
    // thread could never be released.
    static_assert(std::atomic<bool>::is_always_lock_free);
    static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);
    static_assert(sizeof saved_ / sizeof saved_[0] == kStopSignalCount);
    struct sigaction action { };
    action.sa_handler = raise_stop_target;
    // Every stop signal is blocked while the handler runs, so a second one arriving meanwhile
    // waits instead of nesting the handler.
    sigemptyset(&action.sa_mask);
    for (int s : kStopSignals)
        sigaddset(&action.sa_mask, s);
    // System calls interrupted by a stop signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kStopSignalCount; ++i)
        sigaction(kStopSignals[i], &action, &saved_[i]);
}

StopSignals::~StopSignals()
{
    // The handlers go back before the pointer, so this object's handler is gone before its target
    // is.
    for (int i = 0; i < kStopSignalCount; ++i)
        sigaction(kStopSignals[i], &saved_[i], nullptr);
    stop_target.store(previous_target_);
}

void survive_closed_pipes()
{
    struct sigaction action { };
    action.sa_handler = ignore_broken_pipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

} // namespace quorvel::platform
