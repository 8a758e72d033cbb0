// The activation link, the command table, and the end of the program.

#include "program.hpp"

#include "cli/command_table.hpp"
#include "core/console.hpp"
#include "core/thread_owner.hpp"
#include "desktop_start.hpp"
#include "integration/activation.hpp"
#include "platform/stop_signals.hpp"
#include "production_wiring.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorvel {

namespace {

// An activation link anywhere on the command line is handled first and ends
// the process, whatever else the line holds. True when there was one.
bool handled_open_link(const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--open-url") {
            if (i + 1 < args.size()) {
                if (auto url = integration::parse_open_link(args[i + 1]))
                    integration::open_url(*url);
            }
            return true;
        }
    }
    return false;
}

// How long the end of the program waits for its background threads (a
// usage ping under way): a stop ends their requests within about a second.
constexpr std::chrono::milliseconds kBackgroundStopWait { 2'000 };

// Ends the program with `code`. A thread still inside libcurl or OpenSSL
// while `exit` runs those libraries' clean-up (their atexit handlers and
// static destructors) crashes the process, so the background threads are
// stopped and waited for first. When one of them, or a thread that another
// owner gave up on, is still running after its wait, the process ends with
// _exit: our own output is flushed, and no library's exit handler runs
// beside that thread.
int end_program(int code, bool failure_is_error)
{
    bool all_joined = background_threads().stop_and_wait(kBackgroundStopWait);
    code = finish_console_output(code, failure_is_error);
    if (!all_joined || owned_threads_left().load() != 0) {
        std::fflush(stderr);
        ::_exit(code);
    }
    return code;
}

} // namespace

int program_main(int argc, char** argv, const ProgramSettings& settings)
{
    const update::MakerSettings& maker = settings.maker;
    // A closed pipe on standard output is a failed write, never a death.
    platform::survive_closed_pipes();
    std::vector<std::string> args(argv, argv + argc);
    const cli::CommandTable table = cli::command_table(cli::CommandWiring {
        .maker = maker,
        .loop_services = [maker] { return production_loop_services(maker); },
        .desktop_start =
            [settings](std::span<const std::string> all_args) {
                return run_desktop_start(all_args, settings);
            },
    });
    const cli::Command& command = table.find(args);
    int code = 1;
    try {
        code = handled_open_link(args) ? 0 : command.run(args);
    } catch (const std::exception& e) {
        report_uncaught(e);
        code = 1;
    }
    return end_program(code, command.output_failure_ends_in_error);
}

} // namespace quorvel
