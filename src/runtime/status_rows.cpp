/*
 * Turns configured watches and raised alerts into the display rows the loop writes into the shared
 * status. Each watch row copies the watch's fields and starts with no failure; alert_row formats
 * one alert's price and quantity; prepend_recent_alerts puts a poll's rows ahead of the older ones
 * within kRecentAlertLimit.
 */
#include "runtime/status_rows.hpp"

#include "records/sample_config.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>

namespace quorvel::runtime {

std::vector<WatchRow> build_watch_rows(std::span<const records::Watch> watches)
{
    std::vector<WatchRow> rows;
    rows.reserve(watches.size());
    for (const records::Watch& watch : watches)
        rows.push_back(WatchRow { watch.id, watch.url, records::watch_summary(watch), watch.name });
    return rows;
}

std::string row_quantity_text(const Listing& listing)
{
    const auto& min = listing.quantity_min;
    const auto& max = listing.quantity_max;
    // A range shows only when both ends exist and differ: min 10 and max 50 give "10~50만", min and
    // max both 10 give "10만".
    if (min && max && *min != *max)
        return fmt::format("{}~{}만", *min, *max);
    if (min)
        return fmt::format("{}만", *min);
    if (max)
        return fmt::format("{}만", *max);
    return "-";
}

AlertRow alert_row(const engine::Alert& alert, std::string_view time_text)
{
    const Listing& l = alert.listing;
    return AlertRow {
        .time_text = std::string(time_text),
        .kind_label = std::string(engine::alert_kind_texts(alert.kind).label),
        .price_text = fmt::format("{}원", l.unit_price),
        .quantity_text = row_quantity_text(l),
        .title = l.title,
        .extra = l.extra,
        .url = l.url,
        .is_price_alert = engine::is_price_alert(alert.kind),
    };
}

std::vector<AlertRow> prepend_recent_alerts(
    std::vector<AlertRow> recent, std::vector<AlertRow> poll_rows)
{
    if (poll_rows.empty())
        return recent;
    // Reversed so the alert raised last comes first.
    std::vector<AlertRow> rows(
        std::make_move_iterator(poll_rows.rbegin()), std::make_move_iterator(poll_rows.rend()));
    // Room left for older rows: 3 poll rows and 49 recent give keep = min(49, 50 - 3) = 47, 50 in
    // all; with 60 poll rows the inner min makes keep 0 instead of wrapping below zero.
    const std::size_t keep
        = std::min(recent.size(), kRecentAlertLimit - std::min(kRecentAlertLimit, rows.size()));
    rows.insert(rows.end(), std::make_move_iterator(recent.begin()),
        std::make_move_iterator(recent.begin() + static_cast<std::ptrdiff_t>(keep)));
    // Reached only when the poll alone gave more rows than the limit.
    if (rows.size() > kRecentAlertLimit)
        rows.resize(kRecentAlertLimit);
    return rows;
}

} // namespace quorvel::runtime
