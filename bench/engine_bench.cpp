// The engine's share of one poll: evaluating a page of 1,000 listings with
// de-duplication, and pushing a price onto a full history of 2,000 points.

#include "engine/price_events.hpp"
#include "engine/watch_evaluation.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace quorvel;

// A page of `count` listings; `shift` renumbers a tenth of them, so that two
// pages of different shifts differ by new and gone listings.
static std::vector<Listing> page(int count, int shift)
{
    std::vector<Listing> listings;
    listings.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Listing l;
        int number = i % 10 == 0 ? i + shift * count : i;
        l.id = "listing-" + std::to_string(number);
        l.title = "아데나 " + std::to_string(number) + "만 판매 · 즉시 거래";
        l.seller = "seller-" + std::to_string(i % 37);
        l.url = "https://www.barotem.com/product/" + l.id;
        l.unit_price = 900 + (i * 7919 + shift * 13) % 400;
        l.quantity_min = 10;
        l.quantity_max = 500;
        l.online = i % 3 != 0;
        listings.push_back(std::move(l));
    }
    return listings;
}

static void BM_evaluate_and_dedupe(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    std::vector<Listing> pages[2] = { page(count, 0), page(count, 1) };
    records::Watch watch;
    watch.id = "bench";
    watch.criteria.max_price = 1200;
    watch.criteria.quantity = { records::CmpOp::Gte, 100 };
    watch.criteria.include_keywords = { "아데나" };
    watch.criteria.exclude_sellers = { "seller-3" };
    watch.notify_new = true;
    watch.notify_new_lowest = true;
    watch.notify_sold = true;

    engine::WatchMemory memory;
    std::size_t poll = 0;
    std::size_t alerts = 0;
    for (auto _ : state) {
        // Alternating pages: every poll has new, gone and re-priced listings.
        auto result
            = engine::dedupe_alerts(engine::evaluate_watch(memory, watch, pages[poll++ % 2]));
        alerts += result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["alerts_per_poll"]
        = benchmark::Counter(static_cast<double>(alerts), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_evaluate_and_dedupe)->Arg(1000)->Unit(benchmark::kMicrosecond);

static void BM_history_push_full(benchmark::State& state)
{
    records::PriceHistory history;
    std::int64_t now = 1'700'000'000;
    for (std::size_t i = 0; i < records::PriceHistory::kMaxPoints; ++i)
        engine::push(
            history, now++, 1000 + static_cast<std::int64_t>(i % 50), 1'000'000, 0.1, false);
    for (auto _ : state) {
        // The window spans every point; the list stays at its cap.
        ++now;
        auto events = engine::push(history, now, 950 + now % 100, 1'000'000, 0.1, false);
        benchmark::DoNotOptimize(events);
    }
    state.counters["points"] = static_cast<double>(history.points.size());
}
BENCHMARK(BM_history_push_full)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
