// The fallback render: when the DevTools session could not render a page,
// the browser is run once more to load the URL, let its scripts run for a
// virtual time budget and print the document on standard output.

#include "fetch/edge.hpp"

#include "core/limits.hpp"
#include "core/text.hpp"
#include "core/thread_owner.hpp"
#include "fetch/net_log.hpp"
#include "platform/unique_fd.hpp"
#include "platform/user_file.hpp"

#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <poll.h>
#include <stop_token>
#include <thread>
#include <unistd.h>

namespace quorvel::fetch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The browser's network log in the profile folder: it tells whether the
// page that --dump-dom printed is the page or an error.
static constexpr std::string_view kNetLogName = "qv_net_log.json";

static std::vector<std::string> dump_dom_args(
    const fs::path& profile_dir, std::uint32_t wait_ms, std::string_view url)
{
    std::vector<std::string> args = headless_browser_args();
    args.insert(args.end(),
        { "--user-data-dir=" + profile_dir.string(),
            "--log-net-log=" + (profile_dir / std::string(kNetLogName)).string(),
            fmt::format("--virtual-time-budget={}", wait_ms), "--dump-dom", std::string(url) });
    return args;
}

// Reads a pipe to its end into `out`. Once `stop_at` (a steady-clock count)
// is set and passed, or `stop` is raised, it stops waiting: a stray process
// that inherited the pipe must not keep the reader alive after the browser
// is gone. A read error ends the reading; what was read stays. The pipe
// closes when the reading ends.
static void drain_child_pipe(platform::UniqueFd fd, std::string& out,
    const std::atomic<Clock::rep>& stop_at, std::stop_token stop)
{
    char buffer[65536];
    for (;;) {
        Clock::rep until = stop_at.load();
        if (stop.stop_requested()
            || (until != 0 && Clock::now().time_since_epoch().count() >= until))
            break;
        pollfd p { fd.get(), POLLIN, 0 };
        int ready = poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        ssize_t n = read(fd.get(), buffer, sizeof buffer);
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
}

namespace {

// The thread "dump-dom-read" that reads the browser's standard output, owned
// so that it is stopped and waited for on every way out of the run, an
// exception included. What it fills is shared with it: a reader that does
// not end within the wait (it stays counted as left running) never writes
// into a render that is gone.
class PipeReader {
public:
    explicit PipeReader(platform::UniqueFd fd)
    {
        thread_.start("dump-dom-read",
            [shared = shared_, fd = std::make_shared<platform::UniqueFd>(std::move(fd))](
                std::stop_token stop) {
                drain_child_pipe(std::move(*fd), shared->output, shared->stop_at, stop);
            });
    }
    PipeReader(PipeReader&&) = delete;
    // Asks the reader to stop at once (a way out without `finish`).
    ~PipeReader() { (void)thread_.stop_and_wait(kStopWait); }

    /// Lets the reader take what is still in the pipe for at most `grace`,
    /// then waits for it and returns what it read; nothing when it did not
    /// end.
    std::string finish(std::chrono::milliseconds grace)
    {
        shared_->stop_at.store((Clock::now() + grace).time_since_epoch().count());
        // The reader looks at its deadline at least every 100 ms.
        if (!thread_.wait(grace + kStopWait) && !thread_.stop_and_wait(kStopWait))
            return {};
        return std::move(shared_->output);
    }

private:
    static constexpr std::chrono::milliseconds kStopWait { 2'000 };
    struct Shared {
        std::string output;
        std::atomic<Clock::rep> stop_at { 0 };
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    ThreadOwner thread_;
};

} // namespace

// Ends what is left of the browser's run and removes its profile folder,
// which a process still ending may hold for a moment.
static void remove_profile(const fs::path& profile_dir, const std::string& exe_name)
{
    kill_by_cmdline(profile_dir, exe_name);
    std::error_code ignored;
    for (int i = 0; i < 10; ++i) {
        fs::remove_all(profile_dir, ignored);
        if (!fs::exists(profile_dir, ignored))
            break;
        std::this_thread::sleep_for(50ms);
    }
}

// Lets the browser run until it ends by itself, the engine's wait for a
// printed document passes or the engine is stopped; then its whole process
// group is ended and the browser reaped.
static void wait_for_browser(const EdgeEngine& engine, platform::ChildProcess& child)
{
    const auto deadline = Clock::now() + engine.deadlines().dump_dom_wait;
    for (;;) {
        auto ended = child.has_exited();
        if (!ended || *ended)
            break;
        if (Clock::now() >= deadline || engine.stop_requested()) {
            kill_tree(child);
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    // Helpers the browser left in its process group have no more work.
    child.kill_group();
    child.wait();
}

// The printed document, when it is one: not beyond the page limit, and not
// so short that nothing was rendered.
static Result<std::string> printed_document(const std::string& output)
{
    if (output.size() > kMaxPageBytes)
        return fail_fmt(
            "실행 실패: 출력이 너무 큽니다(최대 {} MiB)", kMaxPageBytes / (1024 * 1024));
    if (output.size() < 201)
        return fail("빈 DOM(폴백)");
    return to_valid_utf8(output);
}

Result<RenderedPage> render_dump_dom(const EdgeEngine& engine, std::string_view url)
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

    std::optional<PipeReader> reader;
    try {
        reader.emplace(platform::UniqueFd(child->take_stdout()));
    } catch (const std::exception& e) {
        kill_tree(*child);
        remove_profile(profile_dir, exe_name);
        return fail_fmt("실행 실패: {}", e.what());
    }
    wait_for_browser(engine, *child);
    std::string output = reader->finish(2s);
    auto net_log = platform::read_user_file(profile_dir / std::string(kNetLogName), kMaxPageBytes);
    remove_profile(profile_dir, exe_name);
    // A page that could not be opened prints the server's error body, or
    // nothing: its cause comes from the log. Without a log (a browser that
    // writes none) the output alone decides.
    if (net_log)
        TRY_VOID(check_main_document(*net_log));
    std::string html = TRY(printed_document(output));
    // Where the log does not say, the page came from where it was asked for.
    std::optional<std::string> final_url;
    if (net_log)
        final_url = main_document_url(*net_log);
    return RenderedPage { std::move(html), final_url.value_or(std::string(url)) };
}

} // namespace quorvel::fetch
