// PriceHistory::push: a poll's best price appended to a history, and the
// price events it raises. It lives with the history record, so records never
// wait on the engine for a member they declare.

#include "records/price_event.hpp"
#include "records/price_history.hpp"

#include <limits>
#include <span>

namespace quorvel::records {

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

std::vector<PriceEvent> PriceHistory::push(std::int64_t now, std::int64_t price,
    std::int64_t window_secs, double drop_fraction, bool buy_side)
{
    std::vector<PriceEvent> events;

    // The new price is never part of its own window.
    std::optional<double> average = window_average(points, window_cutoff(now, window_secs));
    if (average && *average > 0) {
        double value = static_cast<double>(price);
        if (buy_side) {
            if (value >= (drop_fraction + 1) * *average) {
                if (jump_armed) {
                    events.push_back({ PriceEvent::PriceJump {
                        price, *average, (value - *average) / *average } });
                    jump_armed = false;
                }
            } else {
                jump_armed = true;
            }
        } else {
            if (value <= (1 - drop_fraction) * *average) {
                if (drop_armed) {
                    events.push_back({ PriceEvent::PriceDrop {
                        price, *average, (*average - value) / *average } });
                    drop_armed = false;
                }
            } else {
                drop_armed = true;
            }
        }
    }

    if (buy_side) {
        if (!all_time_high)
            all_time_high = price;
        else if (price > *all_time_high) {
            events.push_back({ PriceEvent::AllTimeHigh { price, *all_time_high } });
            all_time_high = price;
        }
    } else {
        if (!all_time_low)
            all_time_low = price;
        else if (price < *all_time_low) {
            events.push_back({ PriceEvent::AllTimeLow { price, *all_time_low } });
            all_time_low = price;
        }
    }

    points.push_back(PricePoint { now, price });
    if (points.size() > kMaxPoints)
        points.erase(points.begin(), points.end() - kMaxPoints);
    return events;
}

} // namespace quorvel::records
