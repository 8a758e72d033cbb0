#pragma once
// The watch loop: makes sure a configuration exists, finds a headless
// browser, reads the stored price histories, then runs cycles until the quit
// flag is raised. A cycle may reload the configuration, applies a pause or a
// resume, publishes the loop's state and, unless paused, polls every watch,
// each followed by a random wait.

#include "core/result.hpp"
#include "runtime/loop_services.hpp"
#include "runtime/shared_status.hpp"
#include "runtime/watch_state.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvel::runtime {

/// The lower and upper bound of the wait after a poll, in seconds.
struct WaitBounds {
    std::uint64_t low = 3;
    std::uint64_t high = 3;
};

/// The lower bound is the minimum but at least 3, the upper bound the
/// maximum but at least the lower bound.
WaitBounds wait_bounds(std::uint64_t poll_min_secs, std::uint64_t poll_max_secs);

/// The longest slice of a wait: quit and check-now are seen this quickly.
inline constexpr std::chrono::milliseconds kSleepSlice { 250 };

/// Sleeps `duration` in slices of at most kSleepSlice through `sleep`,
/// ending early when `flags.quit` reads true or `flags.check_now` was raised
/// (which it takes) before a slice.
void interruptible_sleep(std::chrono::milliseconds duration, ControlFlags& flags,
    const std::function<void(std::chrono::milliseconds)>& sleep);

/// Writes the histories of every state to the history file; a failure is
/// ignored and the next save tries again.
void save_price_history(const WatchStates& states, const std::filesystem::path& history_path);

/// Runs the loop on the calling thread until `flags.quit` ends it (success),
/// or fails at its start: the file system's error when the first
/// configuration cannot be written, the renderer's not-found error when no
/// browser exists. Without a path, cfg.json in the data folder is used.
Result<void> run_watch_loop(std::optional<std::filesystem::path> config_path,
    const SharedStatusHandle& status, const ControlFlagsHandle& flags,
    const LoopServices& services);

} // namespace quorvel::runtime
