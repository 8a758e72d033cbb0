// Soak run of the watch loop: 300 polls of a list page served on 127.0.0.1,
// rendered by the real headless browser through one loop whose waits are
// skipped. Reports the resident memory of this process and of the browser
// tree, the open descriptors and the leftover folders in the temporary folder
// at the start and the end, then the CPU time of one minute of waiting.
//   build/bench/bench_soak [polls] [idle_seconds]

#include "adapters/list_url.hpp"
#include "adapters/registry.hpp"
#include "adapters/site_adapter.hpp"
#include "production_wiring.hpp"
#include "records/config.hpp"
#include "runtime/watch_loop.hpp"
#include "support/test_server.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace quorvel;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Resident kilobytes of one process (VmRSS), 0 when it is gone.
long rss_kib(const std::string& pid)
{
    std::string status = read_all(fs::path("/proc") / pid / "status");
    auto at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// The browser tree: the processes whose environment holds an entry that
// begins with `marker`. The engine gives every browser it starts a TMPDIR
// inside its profile folder, which lies in our temporary folder, so the
// browser and every process it starts carry "TMPDIR=<our temporary
// folder>/..." (this process has the temporary folder itself, without the
// slash).
long browser_tree_rss_kib(const std::string& marker)
{
    long total = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos
            || name == std::to_string(getpid()))
            continue;
        std::string env = read_all(entry.path() / "environ");
        if (env.starts_with(marker) || env.find('\0' + marker) != std::string::npos)
            total += rss_kib(name);
    }
    return total;
}

std::size_t open_fds()
{
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/self/fd", ec); it != fs::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

std::size_t entries(const fs::path& folder)
{
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); it != fs::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

double cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string list_page()
{
    std::string rows;
    for (int i = 0; i < 40; ++i)
        rows += fmt::format(
            "<a class=\"newlists_goods_content\" id=\"{}\"><p class=\"product_name\">"
            "아이템 {}</p><h3>{}원</h3></a>\n",
            i, i, 1000 + 10 * i);
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><main>" + rows
        + "</main></body></html>";
}

void write_config(const fs::path& path, const std::string& url, std::uint64_t wait_secs)
{
    records::Watch w;
    w.id = "soak";
    w.url = url;
    w.criteria.max_price = 1200;
    records::WatcherConfig config;
    config.watches.push_back(w);
    config.poll_min_secs = wait_secs;
    config.poll_max_secs = wait_secs;
    std::ofstream(path) << config.serialize();
}

struct Sample {
    long own_kib, browser_kib;
    std::size_t fds, temp_entries;
};

} // namespace

int main(int argc, char** argv)
{
    const int polls = argc > 1 ? std::atoi(argv[1]) : 300;
    const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 60;

    char pattern[] = "/tmp/qv_soak_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path root = pattern;
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "home");
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home/config").c_str(), 1);
    const std::string marker = "TMPDIR=" + (root / "tmp").string() + "/";
    // The loop's own lines would drown the report, which goes to standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 1;

    fetch_test::TestServer server;
    const std::string url = server.url("/list?x=barotem.com");
    records::Watch probe;
    probe.url = url;
    probe.criteria.max_price = 1200;
    std::string list_url
        = adapters::adapter_for_url(url)->build_list_url(url, adapters::list_sort_for(probe));
    server.route("GET", list_url.substr(list_url.find('/', 7)),
        fetch_test::Response { 200, "text/html; charset=utf-8", list_page(), false });

    // The soak: waits skipped, samples after the first poll and at the end.
    const fs::path cfg = root / "home/cfg.json";
    write_config(cfg, url, 3);
    auto [status, flags] = runtime::make_shared_state();
    runtime::LoopServices services = production_loop_services(built_in_maker_settings());
    int rendered = 0;
    std::vector<Sample> samples;
    auto base_make = services.make_renderer;
    services.sleep = [](std::chrono::milliseconds) {};
    struct Counting : runtime::PageRenderer {
        std::unique_ptr<runtime::PageRenderer> inner;
        int* count;
        Result<RenderedPage> render_page(std::string_view u) override
        {
            ++*count;
            return inner->render_page(u);
        }
    };
    services.make_renderer = [&](std::shared_ptr<const std::atomic<bool>> stop)
        -> Result<std::unique_ptr<runtime::PageRenderer>> {
        auto inner = TRY(base_make(std::move(stop)));
        auto counting = std::make_unique<Counting>();
        counting->inner = std::move(inner);
        counting->count = &rendered;
        return std::unique_ptr<runtime::PageRenderer>(std::move(counting));
    };
    auto sample = [&] {
        samples.push_back(Sample {
            rss_kib("self"), browser_tree_rss_kib(marker), open_fds(), entries(root / "tmp") });
    };
    int sampled_at = 0;
    auto plain_sleep = services.sleep;
    services.sleep = [&](std::chrono::milliseconds d) {
        plain_sleep(d);
        if (rendered != sampled_at && (rendered == 1 || rendered == polls)) {
            sampled_at = rendered;
            sample();
        }
        if (rendered >= polls)
            flags->quit = true;
    };
    auto ran = runtime::run_watch_loop(cfg, status, flags, services);
    if (!ran) {
        fmt::print(stderr, "loop failed: {}\n", ran.error().message());
        return 1;
    }
    std::this_thread::sleep_for(500ms);
    sample();
    fmt::print(stderr, "{:<16} {:>12} {:>16} {:>6} {:>12}\n", "moment", "own RSS MiB",
        "browser RSS MiB", "fds", "temp entries");
    const std::string labels[]
        = { "after poll 1", fmt::format("after poll {}", polls), "after stop" };
    for (std::size_t i = 0; i < samples.size() && i < 3; ++i)
        fmt::print(stderr, "{:<16} {:>12.1f} {:>16.1f} {:>6} {:>12}\n", labels[i],
            samples[i].own_kib / 1024.0, samples[i].browser_kib / 1024.0, samples[i].fds,
            samples[i].temp_entries);

    // A minute of waiting: one poll, then a wait longer than the minute, with
    // the real sleep; the CPU time of this process over that minute.
    write_config(cfg, url, static_cast<std::uint64_t>(idle_seconds) + 30);
    auto [idle_status, idle_flags] = runtime::make_shared_state();
    runtime::LoopServices idle = production_loop_services(built_in_maker_settings());
    std::thread loop([&] { (void)runtime::run_watch_loop(cfg, idle_status, idle_flags, idle); });
    while (
        idle_status->with_locked([](runtime::SharedStatus& s) { return s.last_poll_text.empty(); })
            .value_or(false))
        std::this_thread::sleep_for(100ms);
    const double before = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    const double after = cpu_seconds();
    idle_flags->quit = true;
    loop.join();
    fmt::print(stderr, "CPU time of {} s of waiting: {:.3f} s\n", idle_seconds, after - before);

    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
