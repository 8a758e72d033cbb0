// Reading and writing a configuration of 1,000 watches.

#include "records/config.hpp"
#include "records/sample_config.hpp"

#include <benchmark/benchmark.h>

using namespace quorvel;

// Builds a configuration holding count copies of the sample's first watch, with keywords, an
// excluded seller and a quantity rule added, while the sample's other settings are kept; ids run
// from watch-0 to watch-(count-1).
static records::WatcherConfig many_watches(int count)
{
    records::WatcherConfig config = records::sample_config();
    // Indexing [0] needs the sample configuration to hold at least one watch, and the copy must be
    // taken before the list is cleared below.
    records::Watch base = config.watches[0];
    base.criteria.include_keywords = { "아데나", "골드" };
    base.criteria.exclude_sellers = { "someone" };
    base.criteria.quantity = { records::CmpOp::Gte, 100 };
    config.watches.clear();
    for (int i = 0; i < count; ++i) {
        records::Watch w = base;
        w.id = "watch-" + std::to_string(i);
        config.watches.push_back(std::move(w));
    }
    return config;
}

static void BM_config_serialize(benchmark::State& state)
{
    records::WatcherConfig config = many_watches(static_cast<int>(state.range(0)));
    // Holds the size of the last serialized text, which is reported as the bytes counter after the
    // loop.
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = config.serialize();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_config_serialize)->Arg(1000)->Unit(benchmark::kMillisecond);

static void BM_config_deserialize(benchmark::State& state)
{
    // Serialized once outside the timed loop, so each iteration times only the read.
    std::string text = many_watches(static_cast<int>(state.range(0))).serialize();
    for (auto _ : state) {
        auto config = records::WatcherConfig::deserialize(text);
        if (!config)
            state.SkipWithError(config.error().message().c_str());
        benchmark::DoNotOptimize(config);
    }
    // Throughput is the number of iterations times the size of the text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_config_deserialize)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
