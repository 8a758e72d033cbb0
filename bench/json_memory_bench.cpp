// Memory of the record readers per byte of input: the peak of live heap
// bytes while one text is read, divided by the text's size. The texts are
// the largest each reader is given (a 10 MB manifest, a 60 MB configuration)
// with most of their bytes under a key no record reads, plus, for contrast,
// texts whose bulk is in values the records do read.

#include "records/config.hpp"
#include "records/price_history.hpp"
#include "records/update_manifest.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>

using namespace quorvel;

namespace {

std::atomic<std::size_t> live_bytes { 0 };
std::atomic<std::size_t> peak_bytes { 0 };

void note_allocation(std::size_t size)
{
    std::size_t now = live_bytes.fetch_add(size) + size;
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) { }
}

} // namespace

// Every allocation of the process is counted by its usable size, so that the
// matching release subtracts the same amount.
void* operator new(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    note_allocation(malloc_usable_size(p));
    return p;
}
void operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    live_bytes.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

// A JSON array of zeros of about `bytes` bytes: the densest text in elements.
std::string zeros(std::size_t bytes)
{
    std::string text = "[0";
    text.reserve(bytes + 2);
    while (text.size() + 2 < bytes)
        text += ",0";
    text += ']';
    return text;
}

// A JSON array of empty strings of about `bytes` bytes.
std::string empty_strings(std::size_t bytes)
{
    std::string text = "[\"\"";
    text.reserve(bytes + 3);
    while (text.size() + 3 < bytes)
        text += ",\"\"";
    text += ']';
    return text;
}

// A JSON array of about `bytes` bytes of one short Korean word repeated: a
// keyword list as a user might write it, only far longer.
std::string words(std::size_t bytes)
{
    std::string text = "[\"검은용\"";
    text.reserve(bytes + 12);
    while (text.size() + 12 < bytes)
        text += ",\"검은용\"";
    text += ']';
    return text;
}

constexpr std::size_t kMB = 1000 * 1000;

const char* const kWatch = R"({"id":"w","url":"https://www.barotem.com/product/lists/1"})";

// Reads `text` once per iteration and reports the peak heap of the read per
// input byte (the text itself, allocated before, not counted).
template <class Read> void measure(benchmark::State& state, const std::string& text, Read read)
{
    std::size_t peak = 0;
    for (auto _ : state) {
        peak_bytes.store(live_bytes.load());
        std::size_t before = live_bytes.load();
        read(text);
        peak = peak_bytes.load() - before;
    }
    state.counters["input_MB"] = static_cast<double>(text.size()) / kMB;
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / kMB;
    state.counters["heap_per_input_byte"]
        = static_cast<double>(peak) / static_cast<double>(text.size());
}

void BM_manifest_10MB_unknown_key(benchmark::State& state)
{
    std::string text
        = R"({"version":"9","url":"https://u/q","sha256":"00","x":)" + zeros(10 * kMB) + "}";
    measure(state, text, [&](const std::string& t) {
        auto manifest = records::UpdateManifest::deserialize(t);
        if (!manifest)
            state.SkipWithError(manifest.error().message().c_str());
        benchmark::DoNotOptimize(manifest);
    });
}
BENCHMARK(BM_manifest_10MB_unknown_key)->Unit(benchmark::kMillisecond)->Iterations(1);

// The bulk under a key the manifest reads as a string: kept as an empty array.
void BM_manifest_10MB_array_for_a_string(benchmark::State& state)
{
    std::string text
        = R"({"version":"9","url":"https://u/q","sha256":"00","notes":)" + zeros(10 * kMB) + "}";
    measure(state, text, [&](const std::string& t) {
        auto manifest = records::UpdateManifest::deserialize(t);
        benchmark::DoNotOptimize(manifest);
    });
}
BENCHMARK(BM_manifest_10MB_array_for_a_string)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_config_60MB_unknown_key(benchmark::State& state)
{
    std::string text
        = std::string(R"({"watches":[)") + kWatch + R"(],"junk":)" + zeros(60 * kMB) + "}";
    measure(state, text, [&](const std::string& t) {
        auto config = records::WatcherConfig::deserialize(t);
        if (!config)
            state.SkipWithError(config.error().message().c_str());
        benchmark::DoNotOptimize(config);
    });
}
BENCHMARK(BM_config_60MB_unknown_key)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_config_60MB_unknown_key_in_a_watch(benchmark::State& state)
{
    std::string text
        = R"({"watches":[{"id":"w","url":"https://www.barotem.com/product/lists/1","x":)"
        + empty_strings(60 * kMB) + "}]}";
    measure(state, text, [&](const std::string& t) {
        auto config = records::WatcherConfig::deserialize(t);
        if (!config)
            state.SkipWithError(config.error().message().c_str());
        benchmark::DoNotOptimize(config);
    });
}
BENCHMARK(BM_config_60MB_unknown_key_in_a_watch)->Unit(benchmark::kMillisecond)->Iterations(1);

// For contrast: bulk in values the records read, which are built. A list of
// strings is kept as strings, not as one value each; the list the reader
// returns, 32 bytes a string, is the floor.
void BM_config_10MB_read_keyword_list(benchmark::State& state)
{
    std::string text
        = R"({"watches":[{"id":"w","url":"https://www.barotem.com/product/lists/1","criteria":{"include_keywords":)"
        + empty_strings(10 * kMB) + "}}]}";
    measure(state, text, [&](const std::string& t) {
        auto config = records::WatcherConfig::deserialize(t);
        if (!config)
            state.SkipWithError(config.error().message().c_str());
        benchmark::DoNotOptimize(config);
    });
}
BENCHMARK(BM_config_10MB_read_keyword_list)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_config_10MB_read_keyword_list_of_words(benchmark::State& state)
{
    std::string text
        = R"({"watches":[{"id":"w","url":"https://www.barotem.com/product/lists/1","criteria":{"include_keywords":)"
        + words(10 * kMB) + "}}]}";
    measure(state, text, [&](const std::string& t) {
        auto config = records::WatcherConfig::deserialize(t);
        if (!config)
            state.SkipWithError(config.error().message().c_str());
        benchmark::DoNotOptimize(config);
    });
}
BENCHMARK(BM_config_10MB_read_keyword_list_of_words)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_history_10MB_of_points(benchmark::State& state)
{
    std::string points = "[";
    while (points.size() < 10 * kMB)
        points += R"({"ts":1700000000,"min_price":1000},)";
    points.back() = ']';
    std::string text = R"({"w":{"points":)" + points + "}}";
    measure(state, text, [&](const std::string& t) {
        auto histories = records::deserialize_price_histories(t);
        benchmark::DoNotOptimize(histories);
    });
}
BENCHMARK(BM_history_10MB_of_points)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
