#include "app/run_desktop_app.hpp"
#include "app/chrome_needed_app.hpp"
#include "app/form/option_load_threads.hpp"
#include "app/watcher_app.hpp"
#include "integration/brand_icon.hpp"
#include "platform/stop_signals.hpp"

#include <pthread.h>

#include <clocale>

#include <optional>
#include <system_error>
#include <thread>

namespace quorvel::app {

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

// Starts the "quorvel-loop" thread running `body`. When no thread can be
// started the quit flag is raised and the error returned.
std::optional<Error> start_watch_loop(std::thread& loop, const runtime::SharedStatusHandle& status,
    const runtime::ControlFlagsHandle& flags, const AppServices& services)
{
    try {
        loop = std::thread([status = status, flags = flags, body = services.watch_thread_body] {
            pthread_setname_np(pthread_self(), "quorvel-loop");
            // An exception leaving a thread would end the whole process; the
            // loop's own failures are reported in the status by its body.
            try {
                if (body)
                    body(status, flags);
            } catch (...) { }
        });
    } catch (const std::system_error& e) {
        flags->quit.store(true);
        return Error(e.what());
    }
    return std::nullopt;
}

} // namespace

Result<void> run_desktop_app(const AppServices& services, const ShellHooks& hooks)
{
    use_the_users_character_set();

    // A closed terminal, Ctrl-C or SIGTERM close the window for good; the
    // loop then stops as on the menu's quit (histories saved, browser
    // ended). The handlers stay until the loop thread has been joined, so a
    // second signal cannot cut that short.
    std::atomic<bool> stop_signalled { false };
    platform::StopSignals stop_signals(stop_signalled);

    if (!services.chrome_path())
        return run_chrome_needed_window(services, hooks, stop_signalled);

    auto [status, flags] = runtime::make_shared_state();
    // The loop starts once the window is open (the factory runs after the
    // window and its context exist), so a window that cannot open starts no
    // loop and prints nothing of it.
    std::thread loop;
    std::optional<Error> loop_not_started;
    auto start_loop_and_create = [&]() {
        loop_not_started = start_watch_loop(loop, status, flags, services);
        return WatcherApp::create(status, flags, services);
    };

    WindowOptions options = main_window_options();
    options.stop_request = &stop_signalled;
    auto ran = run_window("시세 등대", options, start_loop_and_create, hooks);
    // Whether the window ran or failed, the loop is stopped and joined
    // before we return: it saves its histories and ends its browser, and no
    // thread of ours is left running while the process exits.
    flags->quit.store(true);
    // A filter-option load still running ends its browser before we go; one
    // that outlasts the wait is left to end with the process.
    (void)form::window_option_loads().stop_and_wait(std::chrono::seconds(3));
    if (loop.joinable())
        loop.join();
    if (ran && loop_not_started)
        return std::unexpected(*loop_not_started);
    return ran;
}

} // namespace quorvel::app
