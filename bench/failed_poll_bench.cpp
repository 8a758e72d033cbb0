// The cost of a failed poll: the watch loop's poll of one watch, with the
// program's real renderer, against a list page on 127.0.0.1 that answers
// 503 and against a port where nothing listens, next to the good page for
// comparison. The browser is already running when each series starts, as
// it is when a site goes down between two good polls. For each series:
// CPU-seconds per poll of this process and of the browser processes,
// browser starts per poll, and wall-clock seconds per poll.
//   build/bench/bench_failed_poll [polls]
// The browsers' CPU time is read from /proc every 20 ms; a helper process
// that ends between two readings loses at most its last 20 ms.

#include "adapters/list_url.hpp"
#include "adapters/registry.hpp"
#include "adapters/site_adapter.hpp"
#include "production_wiring.hpp"
#include "fetch/edge.hpp"
#include "records/config.hpp"
#include "runtime/poll.hpp"
#include "support/list_page.hpp"
#include "support/test_server.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace quorvel;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Every process the engine starts inherits this variable, which marks it as
// the benchmark's browser tree.
const std::string kMarker = fmt::format("QV_BENCH_TREE={}", getpid());

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double seconds_of(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double thread_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

double process_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

// The CPU time of every marked process ever seen, by process id and start
// time (so that a reused id counts as another process), read from /proc
// every 20 ms.
class TreeCpuSampler {
public:
    TreeCpuSampler()
        : ticks_per_second_(static_cast<double>(sysconf(_SC_CLK_TCK)))
        , thread_([this] {
            while (!stop_) {
                sample();
                std::this_thread::sleep_for(20ms);
            }
            own_cpu_ = thread_cpu_seconds();
        })
    { }
    ~TreeCpuSampler() { stop(); }

    void stop()
    {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
    }

    /// Seconds of CPU of the browser processes so far.
    double total_seconds()
    {
        sample();
        std::lock_guard lock(mutex_);
        double total = 0;
        for (const auto& [key, ticks] : seen_)
            total += static_cast<double>(ticks) / ticks_per_second_;
        return total;
    }
    /// The sampler's own CPU time, valid after stop().
    double own_seconds() const { return own_cpu_; }

private:
    void sample()
    {
        std::error_code ec;
        std::map<std::pair<long, unsigned long long>, unsigned long long> now;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos
                || std::stol(name) == getpid())
                continue;
            std::string env = read_all(entry.path() / "environ");
            if (env.find(kMarker + '\0') == std::string::npos)
                continue;
            // Fields after the command name, which may hold blanks: state
            // (3) ... utime (14), stime (15) ... starttime (22).
            std::string stat = read_all(entry.path() / "stat");
            auto close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream fields(stat.substr(close + 2));
            std::string field;
            unsigned long long utime = 0, stime = 0, start = 0;
            for (int i = 3; i <= 22 && fields >> field; ++i) {
                if (i == 14)
                    utime = std::stoull(field);
                else if (i == 15)
                    stime = std::stoull(field);
                else if (i == 22)
                    start = std::stoull(field);
            }
            now[{ std::stol(name), start }] = utime + stime;
        }
        std::lock_guard lock(mutex_);
        for (const auto& [key, ticks] : now)
            seen_[key] = std::max(seen_[key], ticks);
    }

    const double ticks_per_second_;
    std::mutex mutex_;
    std::map<std::pair<long, unsigned long long>, unsigned long long> seen_;
    std::atomic<bool> stop_ { false };
    double own_cpu_ = 0;
    std::thread thread_;
};

struct Series {
    std::string name;
    double program_cpu = 0;
    double browser_cpu = 0;
    double starts = 0;
    double wall = 0;
    std::string last_summary;
};

std::string list_target(const records::Watch& watch)
{
    std::string url = adapters::adapter_for_url(watch.url)->build_list_url(
        watch.url, adapters::list_sort_for(watch));
    return url.substr(url.find('/', std::string("http://").size()));
}

} // namespace

int main(int argc, char** argv)
{
    const int polls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    setenv("QV_BENCH_TREE", std::to_string(getpid()).c_str(), 1);

    fetch_test::TestServer server;
    const std::uint16_t closed_port = fetch_test::TestServer().port();
    std::vector<runtime_test::Row> rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back({ fmt::format("g{}", i), 1000 + 10 * i, fmt::format("아데나 {}", i) });

    records::Watch good;
    good.id = "good";
    good.url = server.url("/list?x=barotem.com");
    good.criteria.max_price = 5000;
    records::Watch busy = good;
    busy.id = "busy";
    busy.url = server.url("/busy?x=barotem.com");
    records::Watch down = good;
    down.id = "down";
    down.url = fmt::format("http://127.0.0.1:{}/list?x=barotem.com", closed_port);
    server.route("GET", list_target(good),
        fetch_test::Response {
            200, "text/html; charset=utf-8", runtime_test::list_page(rows), false });
    server.route("GET", list_target(busy),
        fetch_test::Response { 503, "text/html",
            fmt::format("<html><body><h1>Service Unavailable</h1>{}</body></html>",
                std::string(400, '.')),
            false });

    runtime::LoopServices services = production_loop_services(built_in_maker_settings());
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto renderer = services.make_renderer(stop);
    if (!renderer) {
        fprintf(stderr, "%s\n", renderer.error().message().c_str());
        return 1;
    }
    records::WatcherConfig config;
    runtime::WatchStates states;
    runtime::StoredHistories stored;
    auto status = runtime::make_shared_state().first;
    runtime::ControlFlags flags;
    runtime::PollContext context { config, states, stored, **renderer, status, flags, services };
    auto summary = [&] {
        return *status->with_locked([](runtime::SharedStatus& s) { return s.last_poll_text; });
    };

    // The browser starts here, outside every series.
    runtime::poll_watch(good, context);

    std::vector<Series> results;
    for (const records::Watch* watch : { &good, &busy, &down }) {
        TreeCpuSampler sampler;
        const double tree_before = sampler.total_seconds();
        const double self_before = process_cpu_seconds();
        const std::uint32_t starts_before = fetch::profile_seq.load();
        const auto started = Clock::now();
        for (int i = 0; i < polls; ++i)
            runtime::poll_watch(*watch, context);
        const auto took = Clock::now() - started;
        const double tree_after = sampler.total_seconds();
        sampler.stop();
        const double self_cpu = process_cpu_seconds() - self_before - sampler.own_seconds();
        results.push_back(Series { watch->id, self_cpu / polls, (tree_after - tree_before) / polls,
            static_cast<double>(fetch::profile_seq.load() - starts_before) / polls,
            std::chrono::duration<double>(took).count() / polls, summary() });
    }

    printf("\n%-6s %6s %14s %14s %14s %12s  %s\n", "page", "polls", "program_cpu_s",
        "browser_cpu_s", "browser_starts", "wall_s", "last summary");
    for (const Series& s : results)
        printf("%-6s %6d %14.3f %14.3f %14.2f %12.3f  %s\n", s.name.c_str(), polls, s.program_cpu,
            s.browser_cpu, s.starts, s.wall, s.last_summary.c_str());
    printf("(figures per poll; good: 30 listings, busy: HTTP 503, down: connection refused)\n");
    return 0;
}
