#pragma once
// An alert: what one poll of a watch reports about one listing, and of which
// kind, and the texts each kind is shown with.

#include "core/listing.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::engine {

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
    /// Stays the last kind: kAlertKindCount counts up to it.
    Sold,
};

/// The number of alert kinds: one past the last enumerator.
inline constexpr std::size_t kAlertKindCount = static_cast<std::size_t>(AlertKind::Sold) + 1;

/// The texts of one alert kind, wherever the program shows the kind.
struct AlertKindTexts {
    AlertKind kind;
    /// The variant name, as console alert lines print it.
    std::string_view name;
    /// The label in the window's list of recent alerts.
    std::string_view label;
    /// The desktop notification's title.
    std::string_view toast_title;
};

/// Every kind's texts, one row per kind in the enum's order.
inline constexpr std::array<AlertKindTexts, kAlertKindCount> kAlertKinds { {
    { AlertKind::Match, "Match", "조건충족", "조건 매물 발견" },
    { AlertKind::NewLowest, "NewLowest", "최저가", "▼ 새 최저단가" },
    { AlertKind::AllTimeLow, "AllTimeLow", "역대최저", "▼▼ 역대 최저가" },
    { AlertKind::PriceDrop, "PriceDrop", "급락", "▼ 가격 급락" },
    { AlertKind::NewHighest, "NewHighest", "최고가", "▲ 새 최고단가" },
    { AlertKind::AllTimeHigh, "AllTimeHigh", "역대최고", "▲▲ 역대 최고가" },
    { AlertKind::PriceJump, "PriceJump", "급등", "▲ 가격 급등" },
    { AlertKind::Sold, "Sold", "판매됨", "매물 사라짐(판매 추정)" },
} };

// A row left out or out of order would give a kind another kind's texts.
static_assert(
    [] {
        for (std::size_t i = 0; i < kAlertKinds.size(); ++i) {
            if (static_cast<std::size_t>(kAlertKinds[i].kind) != i)
                return false;
        }
        return true;
    }(),
    "kAlertKinds holds one row per AlertKind, in the enum's order");

/// The texts of a kind.
constexpr const AlertKindTexts& alert_kind_texts(AlertKind kind)
{
    return kAlertKinds[static_cast<std::size_t>(kind)];
}

/// The kind's name as console alert lines print it: its variant name.
constexpr std::string_view alert_kind_name(AlertKind kind)
{
    return alert_kind_texts(kind).name;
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

} // namespace quorvel::engine
