#pragma once
// The poll of one watch: render and parse its list page, evaluate the
// listings against the watch's memory and history, deliver the alerts
// (console line and toast, unless the poll is a silent baseline or held back
// by quiet hours or the minimum interval) and put every alert into the
// recent-alert rows.

#include "records/config.hpp"
#include "runtime/loop_services.hpp"
#include "runtime/poll_failures.hpp"
#include "runtime/shared_status.hpp"
#include "runtime/watch_state.hpp"

#include <cstdint>

namespace quorvel::runtime {

/// Whether the local hour falls in the policy's quiet hours: never when an
/// hour is missing or both are equal; across midnight when start > end.
bool in_quiet_hours(const records::NotifyPolicy& policy, int hour);

/// What one poll works with, all owned by the loop.
struct PollContext {
    const records::WatcherConfig& config;
    WatchStates& states;
    StoredHistories& stored_histories;
    PageRenderer& renderer;
    const SharedStatusHandle& status;
    const ControlFlags& flags;
    const LoopServices& services;
};

/// Polls one watch once. Every outcome goes to the watch's state, the status
/// record, the console and the toasts; how the poll ended is returned for
/// the loop's count of failures. A render that ended because the loop is
/// quitting prints and records nothing.
PollOutcome poll_watch(const records::Watch& watch, const PollContext& context);

} // namespace quorvel::runtime
