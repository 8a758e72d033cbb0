/*
 * Runs one evaluation of a fixed low-direction demonstration watch with fresh memory and prints
 * the price limit and the number of alerts. No page is fetched, and the command ignores its
 * arguments.
 */
#include "cli/commands.hpp"

#include "build_config.hpp"
#include "core/console.hpp"
#include "engine/watch_evaluation.hpp"

#include <fmt/format.h>

namespace quorvel::cli {

int run_demo(std::span<const std::string> /*args*/)
{
    constexpr std::int64_t max_price = 1100;
    records::Watch watch;
    watch.id = "demo";
    watch.direction = records::WatchDirection::Low;
    watch.url = fmt::format("https://{}/x", kSiteHost);
    watch.criteria.max_price = max_price;
    watch.notify_new = true;
    watch.notify_new_lowest = true;
    watch.notify_sold = false;

    print_out("(엔진 데모) 만당 {}원 이하 신규 / 새 최저단가 감시\n", max_price);
    engine::WatchMemory memory;
    // The third argument is value-initialised, so the watch is evaluated without any fetched
    // listings.
    auto alerts = engine::evaluate_watch(memory, watch, {});
    print_out("첫 폴링 알림 수: {}\n", alerts.size());
    return 0;
}

} // namespace quorvel::cli
