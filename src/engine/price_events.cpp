// A poll's best price appended to a history, the price events it raises, and
// what the engine makes of them.

#include "engine/price_events.hpp"

#include <limits>
#include <span>

namespace quorvel::engine {

using records::PricePoint;

namespace {

__extension__ typedef __int128 WideSum;

// now − window, held to the 64-bit range: the window length comes from the
// configuration file and may be anything.
std::int64_t window_cutoff(std::int64_t now, std::int64_t window_secs)
{
    std::int64_t cutoff = 0;
    if (__builtin_sub_overflow(now, window_secs, &cutoff))
        return window_secs > 0 ? std::numeric_limits<std::int64_t>::min()
                               : std::numeric_limits<std::int64_t>::max();
    return cutoff;
}

// The average of the window's prices, or nothing for an empty window. The sum
// is kept in 128 bits: 2000 prices near the 64-bit limit would overflow a
// 64-bit sum, and for ordinary prices the result is the same.
std::optional<double> window_average(std::span<const PricePoint> points, std::int64_t cutoff)
{
    WideSum sum = 0;
    std::size_t count = 0;
    for (const PricePoint& point : points) {
        if (point.ts >= cutoff) {
            sum += point.min_price;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    return static_cast<double>(sum) / static_cast<double>(count);
}

} // namespace

std::vector<PriceEvent> push(records::PriceHistory& history, std::int64_t now, std::int64_t price,
    std::int64_t window_secs, double drop_fraction, bool buy_side)
{
    std::vector<PriceEvent> events;

    // The new price is never part of its own window.
    std::optional<double> average = window_average(history.points, window_cutoff(now, window_secs));
    if (average && *average > 0) {
        double value = static_cast<double>(price);
        if (buy_side) {
            if (value >= (drop_fraction + 1) * *average) {
                if (history.jump_armed) {
                    events.push_back({ PriceEvent::PriceJump {
                        price, *average, (value - *average) / *average } });
                    history.jump_armed = false;
                }
            } else {
                history.jump_armed = true;
            }
        } else {
            if (value <= (1 - drop_fraction) * *average) {
                if (history.drop_armed) {
                    events.push_back({ PriceEvent::PriceDrop {
                        price, *average, (*average - value) / *average } });
                    history.drop_armed = false;
                }
            } else {
                history.drop_armed = true;
            }
        }
    }

    if (buy_side) {
        if (!history.all_time_high)
            history.all_time_high = price;
        else if (price > *history.all_time_high) {
            events.push_back({ PriceEvent::AllTimeHigh { price, *history.all_time_high } });
            history.all_time_high = price;
        }
    } else {
        if (!history.all_time_low)
            history.all_time_low = price;
        else if (price < *history.all_time_low) {
            events.push_back({ PriceEvent::AllTimeLow { price, *history.all_time_low } });
            history.all_time_low = price;
        }
    }

    history.points.push_back(PricePoint { now, price });
    constexpr auto kMaxPoints = records::PriceHistory::kMaxPoints;
    if (history.points.size() > kMaxPoints)
        history.points.erase(history.points.begin(), history.points.end() - kMaxPoints);
    return events;
}

AlertKind alert_kind(const PriceEvent& event)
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

std::vector<std::int64_t> window_prices(std::span<const PricePoint> points, std::int64_t cutoff)
{
    std::vector<std::int64_t> prices;
    for (const PricePoint& point : points) {
        if (point.ts >= cutoff)
            prices.push_back(point.min_price);
    }
    return prices;
}

} // namespace quorvel::engine
