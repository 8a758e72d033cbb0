#pragma once
// The two callers of the watch loop: the `watch` command, on the main
// thread without a window, and the thread "quorvel-loop" of the desktop
// application, which turns a failure of the loop into a status line.

#include "core/result.hpp"
#include "runtime/loop_services.hpp"
#include "runtime/shared_status.hpp"

#include <atomic>
#include <filesystem>
#include <optional>

namespace quorvel::runtime {

/// Runs the loop on the calling thread with a status record and flags of its
/// own. SIGHUP, SIGINT and SIGTERM raise the quit flag while it runs, so
/// the loop ends as on quit: histories saved, browser ended. Returns success
/// after such a stop, or the loop's start error. `stopped_before` is the
/// target of the caller's own stop handlers, if any: a stop that reached
/// them just before this call's handlers took over ends it at once.
Result<void> run_watch_command(std::optional<std::filesystem::path> config_path,
    const LoopServices& services, const std::atomic<bool>* stopped_before = nullptr);

/// The body of the thread "quorvel-loop" (it names its own thread). Runs the
/// loop with the window's status and flags; when the loop fails, or ends by
/// an exception, the status reads "워처 종료: {}" with the message and
/// `running` false. Nothing escapes and nothing is printed.
void watch_thread_main(std::optional<std::filesystem::path> config_path, SharedStatusHandle status,
    ControlFlagsHandle flags, LoopServices services);

} // namespace quorvel::runtime
