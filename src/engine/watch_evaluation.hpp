#pragma once
// The evaluation of one poll of a watch: the page's listings against what the
// watch remembers from its previous poll, giving the poll's alerts; and the
// thinning of a poll's alerts to one per listing.

#include "engine/alert.hpp"
#include "core/listing.hpp"
#include "records/config.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace quorvel::engine {

/// What one watch remembers between polls. A default-constructed memory is
/// fresh: nothing remembered.
struct WatchMemory {
    /// The best matching unit price of the last poll that had a match while
    /// `notify_new_lowest` was on (lowest sell-side, highest buy-side).
    std::optional<std::int64_t> best;
    /// The ids matched in the last poll evaluated while `notify_new` was on.
    std::set<std::string> seen_ids;
    /// The listings matched in the last poll, by id.
    std::map<std::string, Listing> previous_matches;

    bool operator==(const WatchMemory&) const = default;
};

/// The listing whose price counts as the poll's best among `matched`: for a
/// sell-side watch the first with the lowest unit price, for a buy-side watch
/// the last with the highest. Null when `matched` is empty.
const Listing* best_listing(
    std::span<const Listing* const> matched, records::WatchDirection direction);

/// Evaluates one poll: `listings` are the page's listings in page order.
/// Updates `memory` and returns the Match alerts in page order, then at most
/// one NewLowest or NewHighest, then the Sold alerts.
std::vector<Alert> evaluate_watch(
    WatchMemory& memory, const records::Watch& watch, std::span<const Listing> listings);

/// Keeps at most one alert per listing id, the most telling one (all-time
/// value, then new best price, then drop or jump, then Match; the earlier on
/// a tie), and every Sold alert. The kept alerts stay in their order.
std::vector<Alert> dedupe_alerts(std::vector<Alert> alerts);

} // namespace quorvel::engine
