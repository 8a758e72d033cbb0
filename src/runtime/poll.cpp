#include "adapters/registry.hpp"
#include "runtime/poll.hpp"

#include "core/console.hpp"
#include "core/console_text.hpp"
#include "engine/criteria_matching.hpp"
#include "engine/price_events.hpp"
#include "runtime/status_rows.hpp"
#include "runtime/watch_page.hpp"

#include <algorithm>
#include <fmt/format.h>

bool in_quiet_hours(const NotifyPolicy& policy, int hour)
{
    if (!policy.quiet_start_hour || !policy.quiet_end_hour)
        return false;
    const int start = *policy.quiet_start_hour;
    const int end = *policy.quiet_end_hour;
    if (start == end)
        return false;
    if (start < end)
        return start <= hour && hour < end;
    return hour >= start || hour < end;
}

static void set_last_poll_text(const SharedStatusHandle& status, std::string text)
{
    // A poisoned status takes no more writes: the window shows it as empty.
    (void)status->with_locked([&](SharedStatus& s) { s.last_poll_text = std::move(text); });
}

void poll_watch(const Watch& watch, const PollContext& context)
{
    const LoopServices& services = context.services;
    // Here and below a poisoned status is left as it is; the poll goes on.
    (void)context.status->with_locked(
        [&](SharedStatus& s) { s.polling = std::make_pair(watch.url, services.unix_now()); });

    const SiteAdapter* adapter = adapter_for_url(watch.url);
    if (adapter == nullptr || !adapter->accepts(watch.url)) {
        print_err_line(
            fmt::format("[watcher] 지원하지 않는 사이트, 건너뜀: {}", console_safe(watch.url)));
        return;
    }
    const std::string list_url = watch_list_url(*adapter, watch);

    auto html = context.renderer.render_page(list_url);
    if (!html) {
        // A render cut short by quitting is no failure of the page.
        if (context.flags.quit.load())
            return;
        print_err_line(fmt::format("[watcher] 렌더 실패({}): {}", console_safe(watch.id),
            console_safe(html.error().message())));
        set_last_poll_text(context.status,
            fmt::format("{} · 렌더 실패: {}", services.local_now().text, html.error().message()));
        return;
    }
    auto listings = adapter->parse_listings(*html, list_url);
    if (!listings) {
        print_err_line(fmt::format("[watcher] 파싱 실패({}): {}", console_safe(watch.id),
            console_safe(listings.error().message())));
        set_last_poll_text(context.status,
            fmt::format(
                "{} · 파싱 실패: {}", services.local_now().text, listings.error().message()));
        return;
    }

    auto found = context.states.find(watch.id);
    if (found == context.states.end())
        found = context.states.emplace(watch.id, new_watch_state(watch, context.stored_histories))
                    .first;
    WatchState& state = found->second;

    std::vector<Alert> alerts = evaluate_watch(state.memory, watch, *listings);
    const bool buy_side = watch.direction == WatchDirection::High;
    auto matched = collect_matching(*listings, watch.criteria);
    if (const Listing* best = best_listing(matched, watch.direction)) {
        auto events = state.history.push(services.unix_now(), best->unit_price,
            context.config.drop_window_secs, context.config.drop_pct, buy_side);
        for (const PriceEvent& event : events)
            alerts.push_back(Alert { *best, watch.id, alert_kind(event) });
    }
    alerts = dedupe_alerts(std::move(alerts));

    const bool baseline = std::exchange(state.baseline, false);
    if (baseline) {
        std::stable_sort(alerts.begin(), alerts.end(), [](const Alert& a, const Alert& b) {
            return a.listing.unit_price < b.listing.unit_price;
        });
    }

    const LocalTime local = services.local_now();
    const std::int64_t now = services.unix_now();
    const bool quiet = in_quiet_hours(context.config.policy, local.hour);
    std::vector<AlertRow> rows;
    rows.reserve(alerts.size());
    std::size_t toasts = 0;
    for (const Alert& alert : alerts) {
        bool interval_passed = true;
        if (state.last_notified) {
            std::int64_t since = std::max<std::int64_t>(now - *state.last_notified, 0);
            interval_passed
                = static_cast<std::uint64_t>(since) >= context.config.policy.min_interval_secs;
        }
        if (!baseline && !quiet && interval_passed) {
            print_out_line(fmt::format("[alert] {} {}원 {}", alert_kind_name(alert.kind),
                alert.listing.unit_price, console_safe(alert.listing.title)));
            services.show_toast(alert, context.config.sound, context.flags.quit);
            state.last_notified = now;
            ++toasts;
        }
        rows.push_back(alert_row(alert, local.text));
    }

    const std::size_t row_count = rows.size();
    (void)context.status->with_locked([&](SharedStatus& s) {
        if (!rows.empty()) {
            std::vector<AlertRow> recent(rows.rbegin(), rows.rend());
            const std::size_t keep = std::min(s.recent_alerts.size(),
                kRecentAlertLimit - std::min(kRecentAlertLimit, recent.size()));
            recent.insert(recent.end(), std::make_move_iterator(s.recent_alerts.begin()),
                std::make_move_iterator(
                    s.recent_alerts.begin() + static_cast<std::ptrdiff_t>(keep)));
            if (recent.size() > kRecentAlertLimit)
                recent.resize(kRecentAlertLimit);
            s.recent_alerts = std::move(recent);
        }
        s.last_poll_text = fmt::format("{} · 매물 {} · 충족 {} · 목록 {} · 토스트 {}", local.text,
            listings->size(), matched.size(), row_count, toasts);
    });
}
