#include "app/shell/run_desktop_app.hpp"
#include "app/form/option_load_threads.hpp"
#include "app/shell/chrome_needed_app.hpp"
#include "app/shell/watcher_app.hpp"
#include "app/ui/widget_probe.hpp"
#include "core/thread_owner.hpp"
#include "integration/brand_icon.hpp"
#include "platform/stop_signals.hpp"

#include <clocale>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <system_error>

namespace quorvel::app::shell {

WindowOptions main_window_options()
{
    WindowOptions options;
    options.title = "토링이";
    options.width = 540;
    options.height = 640;
    options.min_size = std::pair { 400, 440 };
    options.icon = integration::brand_icon_rgba(64);
    options.vsync = true;
    return options;
}

namespace {

// The user's character set, before SDL and GTK start: SDL converts the
// window titles and IME text through it (without it a title with "—" is
// dropped). Numbers keep the C locale, so nothing the program writes or
// reads changes with the user's language. Set while this is the only thread.
void use_the_users_character_set()
{
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
}

// The small window that says Chrome is missing, in place of the main window.
Result<void> run_chrome_needed_window(
    const AppServices& services, const ShellHooks& hooks, const std::atomic<bool>& stop_signalled)
{
    WindowOptions options = chrome_needed_window_options();
    options.stop_request = &stop_signalled;
    auto shown = run_window(
        "토링이 Chrome 필요", options, [&] { return create_chrome_needed_app(services); }, hooks);
    if (!shown)
        return fail_fmt("Chrome 안내 팝업 실행 실패: {}", shown.error().message());
    return {};
}

// How long the end of the desktop start waits for the loop after the quit
// flag: longer than the longest request the loop makes (the 30-second
// manifest check), so a loop at work ends as usual, histories saved. A loop
// that outlasts it is stuck; the program's entry then ends the process
// without the libraries' exit handlers.
constexpr std::chrono::seconds kLoopStopWait { 40 };

// Held by the loop's thread until the window is open: a window that cannot
// open then ends a loop that never ran and printed nothing.
class LoopGate {
public:
    void open()
    {
        {
            std::lock_guard hold(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    /// True once opened; false when `stop` came first.
    bool wait_open(std::stop_token stop)
    {
        std::unique_lock hold(mutex_);
        return opened_.wait(hold, stop, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any opened_;
    bool open_ = false; // guarded by mutex_
};

// Starts the "quorvel-loop" thread, which runs the loop's body once the gate
// opens. Throws std::system_error when no thread can be started.
void start_watch_loop(ThreadOwner& loop, const std::shared_ptr<LoopGate>& gate,
    const runtime::SharedStatusHandle& status, const runtime::ControlFlagsHandle& flags,
    const AppServices& services)
{
    loop.start("quorvel-loop",
        [gate, status, flags, body = services.watch_thread_body](std::stop_token stop) {
            // The loop's own failures are reported in the status by its body.
            if (gate->wait_open(stop) && body)
                body(status, flags);
        });
}

} // namespace

Result<void> run_desktop_app(const AppServices& services, const ShellHooks& hooks)
{
    use_the_users_character_set();
    // Both windows below draw through the probe; it writes their record
    // where the services say, or nowhere.
    ui::probe_publish_to(services.widget_record);

    // A closed terminal, Ctrl-C or SIGTERM close the window for good; the
    // loop then stops as on the menu's quit (histories saved, browser
    // ended). The handlers stay until the loop thread has been joined, so a
    // second signal cannot cut that short.
    std::atomic<bool> stop_signalled { false };
    platform::StopSignals stop_signals(stop_signalled);

    if (!services.chrome_path())
        return run_chrome_needed_window(services, hooks, stop_signalled);

    auto [status, flags] = runtime::make_shared_state();
    // The loop's thread starts before the window, so a thread that cannot
    // start shows no window; it runs the loop once the window is open (the
    // creator runs after the window and its context exist), so a window that
    // cannot open starts no loop and prints nothing of it.
    ThreadOwner loop(services.start_thread);
    auto gate = std::make_shared<LoopGate>();
    try {
        start_watch_loop(loop, gate, status, flags, services);
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
    auto open_loop_and_create = [&]() {
        gate->open();
        return WatcherApp::create(status, flags, services);
    };

    WindowOptions options = main_window_options();
    options.stop_request = &stop_signalled;
    auto ran = run_window("시세 등대", options, open_loop_and_create, hooks);
    // Whether the window ran or failed, the loop is stopped and waited for
    // before we return: it saves its histories and ends its browser, and no
    // thread of ours is left running while the process exits.
    flags->quit.store(true);
    // A filter-option load still running ends its browser before we go; one
    // that outlasts the wait is left to the program's entry, which then ends
    // the process without the libraries' exit handlers.
    (void)form::window_option_loads().stop_and_wait(std::chrono::seconds(3));
    (void)loop.stop_and_wait(kLoopStopWait);
    return ran;
}

} // namespace quorvel::app::shell
