#include "adapters/registry.hpp"
#include "adapters/site_adapter.hpp"
#include "cli/commands.hpp"
#include "cli/listing_line.hpp"
#include "core/console.hpp"
#include "core/console_text.hpp"
#include "engine/criteria_matching.hpp"
#include "fetch/edge.hpp"
#include "platform/stop_signals.hpp"
#include "runtime/config_text.hpp"
#include "runtime/watch_page.hpp"

#include <atomic>
#include <fmt/format.h>
#include <memory>

namespace quorvel::cli {

// One watch's report, on standard output: its header, then its counts and
// the two lists, or the reason it has none. False when a stop signal cut
// its render short: nothing more is printed for it.
[[nodiscard]] static bool check_watch(fetch::EdgeEngine& engine, const records::Watch& watch)
{
    print_out("\n=== [{}] {} ===\n", console_safe(watch.id), console_safe(watch.url));
    const adapters::SiteAdapter* adapter = adapters::adapter_for_url(watch.url);
    if (adapter == nullptr) {
        print_out("  지원하지 않는 사이트\n");
        return true;
    }
    const std::string list_url = runtime::watch_list_url(*adapter, watch);
    auto page = engine.render_page(list_url);
    if (!page && engine.stop_requested())
        return false;
    if (!page) {
        print_out("  렌더 실패: {}\n", console_safe(page.error().message()));
        return true;
    }
    // A login or maintenance page says nothing of the market: its reason
    // stands where the counts would, so that it does not read as a market
    // with nothing for sale.
    if (auto list_page = runtime::check_list_page(*adapter, *page, list_url); !list_page) {
        print_out("  {}\n", console_safe(list_page.error().message()));
        return true;
    }
    // A page that cannot be parsed is a page without listings here.
    std::vector<Listing> listings;
    if (auto parsed = adapter->parse_listings(page->html, list_url))
        listings = std::move(*parsed);
    if (listings.empty()) {
        print_out("  {}\n", runtime::kNoListingsMessage);
        return true;
    }

    std::vector<const Listing*> all;
    all.reserve(listings.size());
    for (const Listing& l : listings)
        all.push_back(&l);
    auto all_sorted = runtime::sorted_by_price(all);
    auto matched_sorted
        = runtime::sorted_by_price(engine::collect_matching(listings, watch.criteria));

    print_out("  전체 {}개 · 조건 충족 {}개\n", listings.size(), matched_sorted.size());
    print_out("  -- 전체 최저가 순 5 --\n");
    for (std::size_t i = 0; i < all_sorted.size() && i < 5; ++i)
        print_out("    {}\n", format_listing_line(*all_sorted[i]));
    print_out("  -- 조건 충족(알림 대상) --\n");
    if (matched_sorted.empty())
        print_out("    (없음)\n");
    for (std::size_t i = 0; i < matched_sorted.size() && i < 15; ++i)
        print_out("    [!] {}\n", format_listing_line(*matched_sorted[i]));
    return true;
}

int run_check(std::span<const std::string> args)
{
    if (args.empty()) {
        print_err("usage: quorvel check <config.json>\n");
        return 2;
    }
    const std::string& path = args[0];
    auto config = runtime::load_named_config_file(path);
    if (!config) {
        print_err("설정을 읽을 수 없습니다: {}\n", path);
        return 1;
    }
    // A closed terminal, Ctrl-C or SIGTERM stop the check at its next step
    // (a render in progress gives up within about a second); the engine
    // then ends its browser as after a complete check. The handlers stay
    // until the engine is gone, so a second signal cannot cut its teardown.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    platform::StopSignals stop_signals(*stop);
    auto engine = fetch::EdgeEngine::create();
    if (!engine) {
        print_err("{}\n", engine.error().message());
        return 1;
    }
    engine->set_stop_signal(stop);
    for (const records::Watch& watch : config->watches) {
        if (stop->load() || !check_watch(*engine, watch))
            return kInterruptedCheckExit;
        // Nobody reads a report that cannot be written: the check ends, and
        // the program's entry reports the failed output.
        if (standard_output_failed())
            return 0;
    }
    return 0;
}

} // namespace quorvel::cli
