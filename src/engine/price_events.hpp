#pragma once
// What the engine makes of price events (records/price_event.hpp, raised by
// PriceHistory::push): their alert kinds, and the prices of a window.

#include "engine/alert.hpp"
#include "records/price_event.hpp"
#include "records/price_history.hpp"

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace quorvel::engine {

/// The alert kind of the same name as the event.
AlertKind alert_kind(const records::PriceEvent& event);

/// The `min_price` of every point whose `ts` is at or after `cutoff`, in list
/// order.
std::vector<std::int64_t> window_prices(
    std::span<const records::PricePoint> points, std::int64_t cutoff);

} // namespace quorvel::engine
