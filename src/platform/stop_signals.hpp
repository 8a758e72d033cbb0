#pragma once
// The signals that ask the program to stop: SIGHUP (the terminal closed),
// SIGINT (Ctrl-C) and SIGTERM (a logout, a service manager, kill). The
// long-running modes catch them so that they end as on a quit, with their
// histories saved and their browsers ended; every other mode keeps the
// default action.

#include <atomic>
#include <csignal>

namespace quorvel::platform {

/// While an object lives, SIGHUP, SIGINT and SIGTERM store true into
/// `target` instead of ending the process; the previous handlers and
/// target come back when it goes. The handler only stores into the atomic,
/// which is async-signal-safe. Objects nest (the innermost one's target is
/// raised); create and destroy them on one thread.
class StopSignals {
public:
    explicit StopSignals(std::atomic<bool>& target);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::atomic<bool>* previous_target_;
    // The handlers of SIGHUP, SIGINT and SIGTERM before this object.
    struct sigaction saved_[3] {};
};

/// Makes a write to a pipe or socket whose reader has gone fail with EPIPE
/// instead of ending the process with SIGPIPE, for the whole program. An
/// empty handler is installed rather than SIG_IGN: an ignored signal stays
/// ignored in every program started from here (the browser, notify-send,
/// xdg-open), while a handler is reset to the default at exec.
void survive_closed_pipes();

} // namespace quorvel::platform
