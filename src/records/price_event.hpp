#pragma once
// The events a price history raises when a poll's best price is pushed
// (PriceHistory::push): a sharp drop or jump against the recent average, and
// a new all-time low or high.

#include <cstdint>
#include <variant>

namespace quorvel::records {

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

} // namespace quorvel::records
