// Rendering with the real browser: time of the first render of a new engine
// (browser start to HTML), time of later renders in the same session for a
// static and a script-built page, and the peak memory of the browser's
// process tree. Each benchmark runs 10 repetitions; read the _median rows.
//   build/bench/bench_fetch [--benchmark_filter=…]
// Pages are local files, so the numbers hold no network time.

#include "fetch/edge.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace quorvel;

namespace fs = std::filesystem;

namespace {

// Every process the engines start inherits this variable, which marks them
// as the benchmark's browser tree.
const std::string kMarker = "QV_BENCH_TREE=" + std::to_string(getpid());

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The resident and proportional memory of the marked processes, in KiB.
std::pair<long, long> tree_memory_kib()
{
    long rss = 0, pss = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos
            || std::stoi(name) == getpid())
            continue;
        std::string env = read_all(entry.path() / "environ");
        if (env.find(kMarker + '\0') == std::string::npos)
            continue;
        std::istringstream rollup(read_all(entry.path() / "smaps_rollup"));
        std::string key;
        long value;
        std::string unit;
        while (rollup >> key) {
            if (key == "Rss:" && rollup >> value >> unit)
                rss += value;
            else if (key == "Pss:" && rollup >> value >> unit)
                pss += value;
        }
    }
    return { rss, pss };
}

// Samples the tree's memory every 50 ms while it lives.
class PeakSampler {
public:
    PeakSampler()
        : thread_([this] {
            while (!stop_) {
                auto [rss, pss] = tree_memory_kib();
                peak_rss_ = std::max<long>(peak_rss_, rss);
                peak_pss_ = std::max<long>(peak_pss_, pss);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        })
    { }
    ~PeakSampler()
    {
        stop_ = true;
        thread_.join();
    }
    long peak_rss() const { return peak_rss_; }
    long peak_pss() const { return peak_pss_; }

private:
    std::atomic<bool> stop_ { false };
    std::atomic<long> peak_rss_ { 0 };
    std::atomic<long> peak_pss_ { 0 };
    std::thread thread_;
};

struct Pages {
    fs::path dir;
    std::string static_url, scripted_url;

    Pages()
    {
        dir = fs::temp_directory_path() / ("qv_bench_pages_" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::string rows;
        for (int i = 0; i < 200; ++i)
            rows += "<li class=\"row\">row " + std::to_string(i) + " 매물 "
                + std::to_string(1000 + i) + "원</li>\n";
        std::ofstream(dir / "static.html")
            << "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><ul>" << rows
            << "</ul></body></html>";
        std::ofstream(dir / "scripted.html")
            << R"(<!doctype html><html><head><meta charset="utf-8"></head><body><ul id="l"></ul><script>
setTimeout(function () { var l = document.getElementById('l');
  for (var i = 0; i < 200; i++) { var li = document.createElement('li');
    li.textContent = 'row ' + i + ' 매물 ' + (1000 + i) + '원'; l.appendChild(li); } }, 300);
</script></body></html>)";
        static_url = "file://" + (dir / "static.html").string();
        scripted_url = "file://" + (dir / "scripted.html").string();
    }
    ~Pages() { fs::remove_all(dir); }
};

Pages& pages()
{
    static Pages p;
    return p;
}

fetch::EdgeEngine new_engine()
{
    auto engine = fetch::EdgeEngine::create();
    if (!engine) {
        fprintf(stderr, "%s\n", engine.error().message().c_str());
        std::exit(1);
    }
    return std::move(*engine);
}

void render_or_abort(benchmark::State& state, fetch::EdgeEngine& engine, const std::string& url)
{
    auto html = engine.render_page(url);
    if (!html)
        state.SkipWithError(html.error().message().c_str());
}

void BM_first_render(benchmark::State& state)
{
    PeakSampler sampler;
    for (auto _ : state) {
        auto engine = new_engine();
        render_or_abort(state, engine, pages().static_url);
        state.PauseTiming(); // the teardown is not part of the render
        {
            auto gone = std::move(engine);
        }
        state.ResumeTiming();
    }
    state.counters["tree_peak_rss_MiB"] = static_cast<double>(sampler.peak_rss()) / 1024;
    state.counters["tree_peak_pss_MiB"] = static_cast<double>(sampler.peak_pss()) / 1024;
}

void later_renders(benchmark::State& state, const std::string& url)
{
    auto engine = new_engine();
    render_or_abort(state, engine, url); // the browser start, not measured
    PeakSampler sampler;
    for (auto _ : state)
        render_or_abort(state, engine, url);
    state.counters["tree_peak_rss_MiB"] = static_cast<double>(sampler.peak_rss()) / 1024;
    state.counters["tree_peak_pss_MiB"] = static_cast<double>(sampler.peak_pss()) / 1024;
}

void BM_later_render_static(benchmark::State& state)
{
    later_renders(state, pages().static_url);
}
void BM_later_render_scripted(benchmark::State& state)
{
    later_renders(state, pages().scripted_url);
}

// A list page of `rows` rows in its source, about 140 bytes a row, as a file.
std::string large_page_url(std::int64_t rows)
{
    fs::path file = pages().dir / ("rows_" + std::to_string(rows) + ".html");
    if (!fs::exists(file)) {
        std::ofstream out(file);
        out << "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><main>\n";
        for (std::int64_t i = 0; i < rows; ++i)
            out << "<a class=\"newlists_goods_content\" id=\"g" << i << "\" href=\"/product/view/g"
                << i << "\"><p class=\"product_name\">아데나 " << i << " 판매</p><h3>" << 1000 + i
                << "원</h3></a>\n";
        out << "</main></body></html>";
    }
    return "file://" + file.string();
}

// Pages of many rows through a warm session and, where it fails, the
// fallback: "read" is 1 when the page's HTML came back, 0 when the render
// failed within its fixed time limits.
void BM_large_page(benchmark::State& state)
{
    const std::string url = large_page_url(state.range(0));
    auto engine = new_engine();
    render_or_abort(state, engine, pages().static_url); // the browser start, not measured
    double read = 0, bytes = 0;
    for (auto _ : state) {
        auto html = engine.render_page(url);
        read = html ? 1 : 0;
        bytes = html ? static_cast<double>(html->html.size()) : 0;
        if (!html)
            fprintf(stderr, "%lld rows: %s\n", static_cast<long long>(state.range(0)),
                html.error().message().c_str());
    }
    state.counters["page_MB"] = static_cast<double>(fs::file_size(url.substr(7))) / 1e6;
    state.counters["read"] = read;
    state.counters["html_MB"] = bytes / 1e6;
}

} // namespace

BENCHMARK(BM_large_page)
    ->ArgName("rows")
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(60000)
    ->Arg(80000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_first_render)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_later_render_static)
    ->Iterations(1)
    ->Repetitions(12)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_later_render_scripted)
    ->Iterations(1)
    ->Repetitions(12)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QV_BENCH_TREE", std::to_string(getpid()).c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
