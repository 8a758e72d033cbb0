#include "runtime/watch_thread.hpp"

#include "runtime/status_rows.hpp"
#include "runtime/watch_loop.hpp"

#include <csignal>
#include <exception>
#include <fmt/format.h>
#include <pthread.h>

namespace {

// The quit flag the signal handler raises; set only while a `watch` command
// runs. std::atomic<bool> is lock-free, so the handler may store into it.
std::atomic<std::atomic<bool>*> signal_quit_target { nullptr };

extern "C" void raise_quit_on_signal(int)
{
    if (std::atomic<bool>* quit = signal_quit_target.load())
        quit->store(true);
}

// Routes SIGINT and SIGTERM to a quit flag for its lifetime, then restores
// the previous handlers.
class QuitOnSignals {
public:
    explicit QuitOnSignals(std::atomic<bool>& quit)
    {
        static_assert(std::atomic<bool>::is_always_lock_free);
        signal_quit_target.store(&quit);
        struct sigaction action { };
        action.sa_handler = raise_quit_on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previous_int_);
        sigaction(SIGTERM, &action, &previous_term_);
    }
    ~QuitOnSignals()
    {
        sigaction(SIGINT, &previous_int_, nullptr);
        sigaction(SIGTERM, &previous_term_, nullptr);
        signal_quit_target.store(nullptr);
    }
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    struct sigaction previous_int_ { };
    struct sigaction previous_term_ { };
};

void report_loop_end(const SharedStatusHandle& status, const std::string& message)
{
    status->with_locked([&](SharedStatus& s) {
        s.running = false;
        s.status_text = fmt::format(fmt::runtime(status_texts::kLoopEnded), message);
    });
}

} // namespace

Result<void> run_watch_command(
    std::optional<std::filesystem::path> config_path, const LoopServices& services)
{
    auto [status, flags] = make_shared_state();
    QuitOnSignals quit_on_signals(flags->quit);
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
