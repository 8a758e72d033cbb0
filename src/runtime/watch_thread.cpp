#include "runtime/watch_thread.hpp"

#include "platform/stop_signals.hpp"
#include "runtime/status_rows.hpp"
#include "runtime/watch_loop.hpp"

#include <exception>
#include <fmt/format.h>
#include <pthread.h>

namespace quorvel::runtime {

namespace {

void report_loop_end(const SharedStatusHandle& status, const std::string& message)
{
    // A poisoned status takes no more writes: the window shows it as empty.
    (void)status->with_locked([&](SharedStatus& s) {
        s.running = false;
        s.status_text = fmt::format(fmt::runtime(status_texts::kLoopEnded), message);
    });
}

} // namespace

Result<void> run_watch_command(std::optional<std::filesystem::path> config_path,
    const LoopServices& services, const std::atomic<bool>* stopped_before)
{
    auto [status, flags] = make_shared_state();
    // A closed terminal, Ctrl-C or SIGTERM end the loop as a quit does.
    platform::StopSignals stop_signals(flags->quit);
    if (stopped_before && stopped_before->load())
        return {};
    return run_watch_loop(std::move(config_path), status, flags, services);
}

void watch_thread_main(std::optional<std::filesystem::path> config_path, SharedStatusHandle status,
    ControlFlagsHandle flags, LoopServices services)
{
    pthread_setname_np(pthread_self(), "quorvel-loop");
    // An exception leaving a thread would end the whole process; a loop that
    // breaks this way is reported like a loop that failed.
    try {
        auto result = run_watch_loop(std::move(config_path), status, flags, services);
        if (!result)
            report_loop_end(status, result.error().message());
    } catch (const std::exception& e) {
        try {
            report_loop_end(status, fmt::format("비정상 종료({})", e.what()));
        } catch (...) { }
    } catch (...) {
        try {
            report_loop_end(status, "비정상 종료");
        } catch (...) { }
    }
}

} // namespace quorvel::runtime
