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
#include <optional>

namespace quorvel::runtime {

bool in_quiet_hours(const records::NotifyPolicy& policy, int hour)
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

// A poll that ends without listings: its line on standard error, its
// summary and its outcome, "렌더 실패" or "파싱 실패" with the cause.
static void report_failed_poll(const records::Watch& watch, const PollContext& context,
    std::string_view step, const std::string& message, PollOutcome& outcome)
{
    outcome = PollOutcome::failed(fmt::format("{}: {}", step, message));
    print_err_line(
        fmt::format("[watcher] {}({}): {}", step, console_safe(watch.id), console_safe(message)));
    set_last_poll_text(context.status,
        fmt::format("{} · {}: {}", context.services.local_now().text, step, message));
}

// Renders and parses the watch's list page. None when the poll ends here:
// the site is not supported, the render or the parse failed (reported on
// the console and in the status, and as the poll's `outcome`), or the loop
// is quitting. A page that is not the watch's list page (the server sent the
// browser elsewhere) is a failed render, and one without any listing a
// failed parse: neither changes what the watch knows of its market.
static std::optional<std::vector<Listing>> fetch_listings(
    const records::Watch& watch, const PollContext& context, PollOutcome& outcome)
{
    const adapters::SiteAdapter* adapter = adapters::adapter_for_url(watch.url);
    if (adapter == nullptr || !adapter->accepts(watch.url)) {
        print_err_line(
            fmt::format("[watcher] 지원하지 않는 사이트, 건너뜀: {}", console_safe(watch.url)));
        return std::nullopt;
    }
    const std::string list_url = watch_list_url(*adapter, watch);

    auto page = context.renderer.render_page(list_url);
    if (!page) {
        // A render cut short by quitting is no failure of the page.
        if (context.flags.quit.load())
            return std::nullopt;
        report_failed_poll(watch, context, "렌더 실패", page.error().message(), outcome);
        return std::nullopt;
    }
    if (auto list_page = check_list_page(*adapter, *page, list_url); !list_page) {
        report_failed_poll(watch, context, "렌더 실패", list_page.error().message(), outcome);
        return std::nullopt;
    }
    auto listings = adapter->parse_listings(page->html, list_url);
    if (!listings) {
        report_failed_poll(watch, context, "파싱 실패", listings.error().message(), outcome);
        return std::nullopt;
    }
    if (listings->empty()) {
        report_failed_poll(watch, context, "파싱 실패", std::string(kNoListingsMessage), outcome);
        return std::nullopt;
    }
    return std::move(*listings);
}

// The watch's state, made (with its stored history) at its first poll.
static WatchState& state_of(const records::Watch& watch, const PollContext& context)
{
    auto found = context.states.find(watch.id);
    if (found == context.states.end())
        found = context.states.emplace(watch.id, new_watch_state(watch, context.stored_histories))
                    .first;
    return found->second;
}

namespace {

// What a poll raised.
struct CollectedAlerts {
    std::vector<engine::Alert> alerts;
    /// How many listings met the watch's criteria.
    std::size_t matched = 0;
    /// The poll is the watch's silent first one.
    bool baseline = false;
};

// What the delivery of a poll's alerts gave.
struct DeliveredAlerts {
    /// One row per alert, in the alerts' order.
    std::vector<AlertRow> rows;
    std::size_t toasts = 0;
};

} // namespace

// Evaluates the listings against the watch's memory, pushes the best
// matching price into its history and gathers the alerts of both, without
// repeats; a baseline poll lists them cheapest first.
static CollectedAlerts collect_alerts(const records::Watch& watch, WatchState& state,
    const std::vector<Listing>& listings, const PollContext& context)
{
    CollectedAlerts collected;
    collected.alerts = engine::evaluate_watch(state.memory, watch, listings);
    const bool buy_side = watch.direction == records::WatchDirection::High;
    auto matched = engine::collect_matching(listings, watch.criteria);
    collected.matched = matched.size();
    if (const Listing* best = engine::best_listing(matched, watch.direction)) {
        auto events = engine::push(state.history, context.services.unix_now(), best->unit_price,
            context.config.drop_window_secs, context.config.drop_pct, buy_side);
        for (const engine::PriceEvent& event : events)
            collected.alerts.push_back(
                engine::Alert { *best, watch.id, engine::alert_kind(event) });
    }
    collected.alerts = engine::dedupe_alerts(std::move(collected.alerts));

    collected.baseline = std::exchange(state.baseline, false);
    if (collected.baseline) {
        std::stable_sort(collected.alerts.begin(), collected.alerts.end(),
            [](const engine::Alert& a, const engine::Alert& b) {
                return a.listing.unit_price < b.listing.unit_price;
            });
    }
    return collected;
}

// Prints and toasts each alert unless the poll is a baseline, quiet hours
// hold or the minimum interval since the last toast has not passed; every
// alert becomes a recent-alert row either way.
static DeliveredAlerts deliver_alerts(const CollectedAlerts& collected, WatchState& state,
    const LocalTime& local, std::int64_t now, const PollContext& context)
{
    const bool quiet = in_quiet_hours(context.config.policy, local.hour);
    DeliveredAlerts delivered;
    delivered.rows.reserve(collected.alerts.size());
    for (const engine::Alert& alert : collected.alerts) {
        bool interval_passed = true;
        if (state.last_notified) {
            std::int64_t since = std::max<std::int64_t>(now - *state.last_notified, 0);
            interval_passed
                = static_cast<std::uint64_t>(since) >= context.config.policy.min_interval_secs;
        }
        if (!collected.baseline && !quiet && interval_passed) {
            print_out_line(fmt::format("[alert] {} {}원 {}", engine::alert_kind_name(alert.kind),
                alert.listing.unit_price, console_safe(alert.listing.title)));
            context.services.show_toast(
                ToastRequest {
                    std::string(engine::alert_kind_texts(alert.kind).toast_title), alert.listing },
                context.config.sound);
            state.last_notified = now;
            ++delivered.toasts;
        }
        delivered.rows.push_back(alert_row(alert, local.text));
    }
    return delivered;
}

PollOutcome poll_watch(const records::Watch& watch, const PollContext& context)
{
    const LoopServices& services = context.services;
    // Here and below a poisoned status is left as it is; the poll goes on.
    (void)context.status->with_locked(
        [&](SharedStatus& s) { s.polling = std::make_pair(watch.url, services.unix_now()); });

    PollOutcome outcome = PollOutcome::skipped();
    auto listings = fetch_listings(watch, context, outcome);
    if (!listings)
        return outcome;
    WatchState& state = state_of(watch, context);
    CollectedAlerts collected = collect_alerts(watch, state, *listings, context);

    const LocalTime local = services.local_now();
    const std::int64_t now = services.unix_now();
    DeliveredAlerts delivered = deliver_alerts(collected, state, local, now, context);

    const std::size_t row_count = delivered.rows.size();
    (void)context.status->with_locked([&](SharedStatus& s) {
        s.recent_alerts
            = prepend_recent_alerts(std::move(s.recent_alerts), std::move(delivered.rows));
        s.last_poll_text = fmt::format("{} · 매물 {} · 충족 {} · 목록 {} · 토스트 {}", local.text,
            listings->size(), collected.matched, row_count, delivered.toasts);
    });
    return PollOutcome::read();
}

} // namespace quorvel::runtime
