// The fallback render: when the DevTools session could not render a page,
// the browser is run once more to load the URL, let its scripts run for a
// virtual time budget and print the document on standard output.

#include "fetch/edge.hpp"

#include "core/limits.hpp"
#include "core/text.hpp"

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace fetch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

static std::vector<std::string> dump_dom_args(
    const fs::path& profile_dir, std::uint32_t wait_ms, std::string_view url)
{
    std::vector<std::string> args { "--headless=new", "--disable-gpu" };
    if (platform::running_as_root())
        args.push_back("--no-sandbox");
    args.insert(args.end(),
        { "--disable-extensions", "--no-first-run", "--no-default-browser-check",
            "--blink-settings=imagesEnabled=false", "--mute-audio", "--window-size=1280,1024",
            "--user-data-dir=" + profile_dir.string(),
            fmt::format("--virtual-time-budget={}", wait_ms), "--dump-dom", std::string(url) });
    return args;
}

// Reads a pipe to its end into `out`, then closes it. Once `stop_at` (a
// steady-clock count) is set and passed, it stops waiting: a stray process
// that inherited the pipe must not keep the reader alive after the browser
// is gone. A read error ends the reading; what was read stays.
static void drain_child_pipe(int fd, std::string& out, const std::atomic<Clock::rep>& stop_at)
{
    char buffer[65536];
    for (;;) {
        Clock::rep stop = stop_at.load();
        if (stop != 0 && Clock::now().time_since_epoch().count() >= stop)
            break;
        pollfd p { fd, POLLIN, 0 };
        int ready = poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A document beyond the page limit is not read on: closing the pipe
        // ends the browser's writes, and the caller refuses the output.
        if (out.size() + static_cast<std::size_t>(n) > kMaxPageBytes) {
            out.append(buffer, static_cast<std::size_t>(n));
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
}

Result<std::string> render_dump_dom(const EdgeEngine& engine, std::string_view url)
{
    fs::path profile_dir = next_profile_dir();
    // Held until the folder is removed: no other process's sweep takes it.
    auto owner_lock = create_profile_folder(profile_dir);
    if (!owner_lock)
        return fail_fmt("실행 실패: {}", owner_lock.error().message());
    platform::SpawnOptions options = browser_spawn_options(profile_dir);
    options.capture_stdout = true;
    auto child = platform::spawn_process(
        engine.browser_path(), dump_dom_args(profile_dir, engine.wait_ms(), url), options);
    if (!child) {
        std::error_code ignored;
        fs::remove_all(profile_dir, ignored);
        return fail_fmt("실행 실패: {}", child.error().message());
    }
    const std::string exe_name = browser_exe_name(engine.browser_path());
    auto clean_up = [&] {
        kill_by_cmdline(profile_dir, exe_name);
        std::error_code ignored;
        for (int i = 0; i < 10; ++i) {
            fs::remove_all(profile_dir, ignored);
            if (!fs::exists(profile_dir, ignored))
                break;
            std::this_thread::sleep_for(50ms);
        }
    };

    std::string output;
    std::atomic<Clock::rep> stop_at { 0 };
    std::thread reader;
    int out_fd = child->take_stdout();
    try {
        reader = std::thread(drain_child_pipe, out_fd, std::ref(output), std::cref(stop_at));
    } catch (const std::exception& e) {
        close(out_fd);
        kill_tree(*child);
        clean_up();
        return fail_fmt("실행 실패: {}", e.what());
    }

    const auto deadline = Clock::now() + engine.deadlines().dump_dom_wait;
    for (;;) {
        auto ended = child->has_exited();
        if (!ended || *ended)
            break;
        if (Clock::now() >= deadline || engine.stop_requested()) {
            kill_tree(*child);
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    // Helpers the browser left in its process group have no more work.
    child->kill_group();
    child->wait();
    stop_at.store((Clock::now() + 2s).time_since_epoch().count());
    reader.join();
    clean_up();

    if (output.size() > kMaxPageBytes)
        return fail_fmt(
            "실행 실패: 출력이 너무 큽니다(최대 {} MiB)", kMaxPageBytes / (1024 * 1024));
    if (output.size() < 201)
        return fail("빈 DOM(폴백)");
    return to_valid_utf8(output);
}

} // namespace fetch
