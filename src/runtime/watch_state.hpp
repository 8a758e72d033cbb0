#pragma once
// What the watch loop keeps per watch between polls, the two maps it keeps
// them in, and the fingerprint by which it notices that a watch's settings
// changed.

#include "engine/watch_evaluation.hpp"
#include "records/config.hpp"
#include "records/price_history.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvel::runtime {

struct WatchState {
    engine::WatchMemory memory;
    /// Its `sig` is the fingerprint of the watch's settings as last loaded.
    records::PriceHistory history;
    /// Unix seconds of the last toast shown for this watch.
    std::optional<std::int64_t> last_notified;
    /// The next poll that renders and parses the page is silent.
    bool baseline = true;
};

/// Watch id to its state; two watches with one id share a state.
using WatchStates = std::map<std::string, WatchState>;

/// Histories no state holds: read from the history file and not yet taken,
/// or of watches removed from the configuration during this run.
using StoredHistories = records::PriceHistories;

/// SipHash-1-3 (zero key) over the URL, 0xFF, the compact criteria JSON,
/// 0xFF and one byte per notification switch. Id, name and direction take no
/// part.
std::uint64_t watch_fingerprint(const records::Watch& watch);

/// A fresh state whose history is the one stored under the watch's id (taken
/// out of `stored`) or a new one; either way its `sig` becomes the watch's
/// fingerprint.
WatchState new_watch_state(const records::Watch& watch, StoredHistories& stored);

/// Forgets what the evaluation remembered and the last toast time and makes
/// the next poll silent; the history stays.
void reset_watch_state(WatchState& state);

/// Brings the states in line with a newly loaded configuration: states of
/// ids no longer configured move their histories to `stored`; a watch whose
/// fingerprint changed is reset; a new id gets a new state.
void reconcile_states(
    WatchStates& states, StoredHistories& stored, std::span<const records::Watch> watches);

/// Each id that more than one watch holds, once, in the order of its first
/// repeat. Such watches share one state, so the loop names them at load.
std::vector<std::string> duplicate_watch_ids(std::span<const records::Watch> watches);

/// The load line that names `ids` (not empty): "[watcher] 감시 id 중복: a, b —
/// 같은 id의 감시는 상태를 함께 씁니다. id를 서로 다르게 고치세요", ids made
/// safe for the terminal.
std::string duplicate_ids_line(std::span<const std::string> ids);

} // namespace quorvel::runtime
