/*
 * Builds the built-in starting configuration, which holds a single example watch, and renders a
 * watch as one summary line. watch_summary turns each set criterion into a part, then lists the
 * enabled alert switches, and join glues both lists together.
 */
#include "records/sample_config.hpp"

#include "build_config.hpp"

namespace quorvel::records {

WatcherConfig sample_config()
{
    Watch watch;
    watch.id = "barotem-aden-1";
    watch.name = "바로템 아데나 예시";
    watch.direction = WatchDirection::Low;
    // The host comes from kSiteHost in build_config, so the example URL follows the build's site.
    watch.url = fmt::format("https://{}/product/lists/2382r902?page=1&sell=sell&opt1=25273", kSiteHost);
    watch.criteria.max_price = 1050;
    watch.notify_new = true;
    watch.notify_new_lowest = true;
    watch.notify_sold = false;

    WatcherConfig config;
    config.watches.push_back(std::move(watch));
    return config;
}

// The separator goes only between parts: {"a","b"} with "," gives "a,b", and an empty list gives
// "".
static std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

std::string watch_summary(const Watch& watch)
{
    const MatchCriteria& c = watch.criteria;
    std::vector<std::string> parts;
    // Each optional criterion adds a part only when it is set.
    if (c.max_price)
        parts.push_back(fmt::format("≤{}원", *c.max_price));
    if (c.min_price)
        parts.push_back(fmt::format("≥{}원", *c.min_price));
    if (c.quantity)
        parts.push_back(fmt::format("수량 {} {}만", cmp_op_label(c.quantity->first), c.quantity->second));
    if (!c.include_keywords.empty())
        parts.push_back(fmt::format("포함[{}]", join(c.include_keywords, ",")));
    if (!c.exclude_keywords.empty())
        parts.push_back(fmt::format("제외[{}]", join(c.exclude_keywords, ",")));
    if (c.online_only)
        parts.push_back("온라인만");
    // With no criteria set, the line says so instead of leaving the part empty.
    std::string criteria = parts.empty() ? std::string("조건 없음(전체)") : join(parts, " · ");

    std::vector<std::string> labels;
    if (watch.notify_new)
        labels.push_back("신규");
    // The label for this alert follows the direction: High gives the highest-price label, and any
    // other direction gives the lowest-price one.
    if (watch.notify_new_lowest)
        labels.push_back(watch.direction == WatchDirection::High ? "최고가" : "최저가");
    if (watch.notify_sold)
        labels.push_back("판매됨");
    std::string alerts = labels.empty() ? std::string("없음") : join(labels, "/");

    return fmt::format("{}  →  알림: {}", criteria, alerts);
}

} // namespace quorvel::records
