/*
 * Turns one poll of a watch into alerts and thins them. evaluate_watch filters the page through
 * collect_matching and compares the matches with the WatchMemory left by the previous poll to
 * raise Match, new-best and Sold alerts. It then stores this poll's matches back into that memory,
 * so the polls of one watch must be evaluated in order against the same memory. best_listing picks
 * the price that the new-best test compares, and dedupe_alerts uses the local priority ranks to
 * keep one alert per listing id.
 */
#include "engine/watch_evaluation.hpp"

#include "engine/criteria_matching.hpp"

#include <string_view>
#include <unordered_map>
#include <utility>

namespace quorvel::engine {

namespace {

Alert make_alert(const Listing& listing, const records::Watch& watch, AlertKind kind)
{
    return Alert { listing, watch.id, kind };
}

// Ranks of the kinds that compete for a listing; Sold never competes.
int priority(AlertKind kind)
{
    // Match and Sold share rank 0, but dedupe_alerts skips Sold before ranking, so in practice 0
    // only puts Match below every price alert.
    switch (kind) {
    case AlertKind::AllTimeLow:
    case AlertKind::AllTimeHigh:
        return 3;
    case AlertKind::NewLowest:
    case AlertKind::NewHighest:
        return 2;
    case AlertKind::PriceDrop:
    case AlertKind::PriceJump:
        return 1;
    case AlertKind::Match:
    case AlertKind::Sold:
        break;
    }
    return 0;
}

} // namespace

const Listing* best_listing(
    std::span<const Listing* const> matched, records::WatchDirection direction)
{
    const Listing* best = nullptr;
    for (const Listing* listing : matched) {
        // The buy side uses >= and the sell side uses <. With prices 5, 7, 7 a High watch picks
        // the second 7; with 5, 3, 3 a Low watch picks the first 3.
        bool better = !best
            || (direction == records::WatchDirection::High
                    ? listing->unit_price >= best->unit_price
                    : listing->unit_price < best->unit_price);
        if (better)
            best = listing;
    }
    return best;
}

std::vector<Alert> evaluate_watch(
    WatchMemory& memory, const records::Watch& watch, std::span<const Listing> listings)
{
    std::vector<Alert> alerts;
    // These pointers point into `listings` and last only for this call; `current` copies the
    // listings so the memory keeps no pointers.
    std::vector<const Listing*> matched = collect_matching(listings, watch.criteria);

    // The matched listings of this poll by id; on a shared id the later wins.
    std::map<std::string, Listing> current;
    for (const Listing* listing : matched)
        current.insert_or_assign(listing->id, *listing);

    if (watch.notify_new) {
        for (const Listing* listing : matched) {
            // insert succeeds only for an id not yet seen, so an id repeated on the page raises
            // one Match, from its first entry.
            if (memory.seen_ids.insert(listing->id).second)
                alerts.push_back(make_alert(*listing, watch, AlertKind::Match));
        }
        // Forget what dropped out, so that it raises Match when it returns.
        std::erase_if(
            memory.seen_ids, [&](const std::string& id) { return !current.contains(id); });
    }

    if (watch.notify_new_lowest) {
        if (const Listing* best = best_listing(matched, watch.direction)) {
            bool buy_side = watch.direction == records::WatchDirection::High;
            // On the first poll with a match, `memory.best` is empty, so that poll only sets the
            // baseline; an equal price raises nothing.
            if (memory.best
                && (buy_side ? best->unit_price > *memory.best : best->unit_price < *memory.best))
                alerts.push_back(make_alert(
                    *best, watch, buy_side ? AlertKind::NewHighest : AlertKind::NewLowest));
            // Measured against the previous poll with a match, not all time.
            memory.best = best->unit_price;
        }
    }

    if (watch.notify_sold) {
        // previous_matches is a map, so Sold alerts come out in id order, not page order.
        for (const auto& [id, listing] : memory.previous_matches) {
            if (!current.contains(id))
                alerts.push_back(make_alert(listing, watch, AlertKind::Sold));
        }
    }

    // This runs whether or not notify_sold is on, so the Sold test always compares against the
    // poll just before.
    memory.previous_matches = std::move(current);
    return alerts;
}

std::vector<Alert> dedupe_alerts(std::vector<Alert> alerts)
{
    struct Pick {
        int priority;
        std::size_t position;
    };
    // The keys view `alert.listing.id` inside `alerts`, so they stay valid only while `alerts` is
    // neither moved from nor resized.
    std::unordered_map<std::string_view, Pick> picks;
    picks.reserve(alerts.size());
    for (std::size_t position = 0; position < alerts.size(); ++position) {
        const Alert& alert = alerts[position];
        if (alert.kind == AlertKind::Sold)
            continue;
        int rank = priority(alert.kind);
        auto [it, inserted] = picks.try_emplace(alert.listing.id, Pick { rank, position });
        // Only a strictly higher rank replaces an entry. Two Match alerts for one id at positions
        // 0 and 3 keep 0; a NewLowest at position 4 (rank 2) replaces it.
        if (!inserted && rank > it->second.priority)
            it->second = Pick { rank, position };
    }

    // Decide every alert before moving any: the map's keys view the ids.
    std::vector<bool> keep(alerts.size());
    for (std::size_t position = 0; position < alerts.size(); ++position) {
        const Alert& alert = alerts[position];
        // at() finds every non-Sold id, because the first loop inserted each of them.
        keep[position]
            = alert.kind == AlertKind::Sold || picks.at(alert.listing.id).position == position;
    }
    std::vector<Alert> kept;
    kept.reserve(alerts.size());
    for (std::size_t position = 0; position < alerts.size(); ++position) {
        if (keep[position])
            kept.push_back(std::move(alerts[position]));
    }
    return kept;
}

} // namespace quorvel::engine
