#include "engine/price_events.hpp"

namespace quorvel::engine {

AlertKind alert_kind(const records::PriceEvent& event)
{
    // The variant's alternatives, in their declared order.
    static_assert(std::variant_size_v<decltype(event.event)> == 4);
    switch (event.event.index()) {
    case 0:
        return AlertKind::AllTimeLow;
    case 1:
        return AlertKind::PriceDrop;
    case 2:
        return AlertKind::AllTimeHigh;
    default:
        return AlertKind::PriceJump;
    }
}

std::vector<std::int64_t> window_prices(
    std::span<const records::PricePoint> points, std::int64_t cutoff)
{
    std::vector<std::int64_t> prices;
    for (const records::PricePoint& point : points) {
        if (point.ts >= cutoff)
            prices.push_back(point.min_price);
    }
    return prices;
}

} // namespace quorvel::engine
