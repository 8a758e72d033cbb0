#pragma once
// The price events of a watch's history: a poll's best price pushed onto the
// history raises a sharp drop or jump against the recent average, and a new
// all-time low or high; each event becomes the alert kind of its name.

#include "engine/alert.hpp"
#include "records/price_history.hpp"

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace quorvel::engine {

struct PriceEvent {
    /// A sell-side price strictly below every earlier one.
    struct AllTimeLow {
        std::int64_t price = 0;
        /// The all-time low it replaces.
        std::int64_t previous = 0;
        bool operator==(const AllTimeLow&) const = default;
    };
    /// A sell-side price at or below (1 − drop fraction) × window average.
    struct PriceDrop {
        std::int64_t price = 0;
        double average = 0;
        /// (average − price) / average.
        double fraction = 0;
        bool operator==(const PriceDrop&) const = default;
    };
    /// A buy-side price strictly above every earlier one.
    struct AllTimeHigh {
        std::int64_t price = 0;
        /// The all-time high it replaces.
        std::int64_t previous = 0;
        bool operator==(const AllTimeHigh&) const = default;
    };
    /// A buy-side price at or above (1 + drop fraction) × window average.
    struct PriceJump {
        std::int64_t price = 0;
        double average = 0;
        /// (price − average) / average.
        double fraction = 0;
        bool operator==(const PriceJump&) const = default;
    };

    std::variant<AllTimeLow, PriceDrop, AllTimeHigh, PriceJump> event;

    bool operator==(const PriceEvent&) const = default;
};

/// Appends the best matching price of a poll made at `now` to `history` and
/// returns the price events it raises (at most two: a drop or jump, then an
/// all-time value). The drop or jump is measured against the average of the
/// points of the last `window_secs` seconds before this one.
std::vector<PriceEvent> push(records::PriceHistory& history, std::int64_t now, std::int64_t price,
    std::int64_t window_secs, double drop_fraction, bool buy_side);

/// The alert kind of the same name as the event.
AlertKind alert_kind(const PriceEvent& event);

/// The `min_price` of every point whose `ts` is at or after `cutoff`, in list
/// order.
std::vector<std::int64_t> window_prices(
    std::span<const records::PricePoint> points, std::int64_t cutoff);

} // namespace quorvel::engine
