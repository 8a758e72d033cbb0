#pragma once
// An alert: what one poll of a watch reports about one listing, and of which
// kind. Other tables (labels, toast titles) are indexed by the kind's value.

#include "core/listing.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum class AlertKind : std::uint8_t {
    /// A matching listing whose id was not seen in the previous poll.
    Match,
    /// Sell side: the best price fell below the previous poll's best.
    NewLowest,
    /// Sell side: a price below every earlier one of the history.
    AllTimeLow,
    /// Sell side: a sharp drop against the recent average.
    PriceDrop,
    /// Buy side: the best price rose above the previous poll's best.
    NewHighest,
    /// Buy side: a price above every earlier one of the history.
    AllTimeHigh,
    /// Buy side: a sharp jump against the recent average.
    PriceJump,
    /// A listing that matched in the previous poll and no longer does.
    Sold,
};

inline constexpr std::array<std::string_view, 8> kAlertKindNames { "Match", "NewLowest",
    "AllTimeLow", "PriceDrop", "NewHighest", "AllTimeHigh", "PriceJump", "Sold" };

/// The kind's name as console alert lines print it: its variant name.
constexpr std::string_view alert_kind_name(AlertKind kind)
{
    return kAlertKindNames[static_cast<std::size_t>(kind)];
}

/// Whether the kind reports a price (NewLowest to PriceJump) rather than a
/// listing coming or going.
constexpr bool is_price_alert(AlertKind kind)
{
    return kind != AlertKind::Match && kind != AlertKind::Sold;
}

struct Alert {
    /// The listing the alert is about: for Sold the copy remembered from the
    /// previous poll, for the price kinds the listing with the best price.
    Listing listing;
    /// The id (never the name) of the watch that raised it.
    std::string watch_id;
    AlertKind kind = AlertKind::Match;

    bool operator==(const Alert&) const = default;
};
