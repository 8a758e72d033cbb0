// The program's entry: an activation link first, then the subcommand table,
// which chooses between the desktop application and a console command.

#include "cli/commands.hpp"
#include "core/console.hpp"
#include "core/thread_owner.hpp"
#include "core/version.hpp"
#include "desktop_start.hpp"
#include "integration/activation.hpp"
#include "platform/stop_signals.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorvel {

static int run(const std::vector<std::string>& args)
{
    // An activation link anywhere on the command line is handled first and
    // ends the process, whatever else the line holds.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--open-url") {
            if (i + 1 < args.size()) {
                if (auto url = integration::parse_open_link(args[i + 1]))
                    integration::open_url(*url);
            }
            return 0;
        }
    }

    if (args.size() < 2)
        return run_desktop_start(args);

    const std::string& word = args[1];
    if (word == "tray" || word == "app" || word == "gui")
        return run_desktop_start(args);
    std::span<const std::string> rest(args.begin() + 2, args.end());
    if (word == "-V" || word == "version" || word == "--version") {
        print_out("{}\n", kRunningVersion);
        return 0;
    }
    if (word == "demo")
        return cli::run_demo(rest);
    if (word == "which")
        return cli::run_which(rest);
    if (word == "check")
        return cli::run_check(rest);
    if (word == "watch")
        return cli::run_watch(args);
    if (word == "parse-file")
        return cli::run_parse_file(rest);
    if (word == "init-config")
        return cli::run_init_config(rest);
    if (word == "self-update" || word == "update")
        return cli::run_self_update();

    cli::print_usage();
    return 0;
}

// `watch` and the desktop application go on when their console output
// fails (the loop says so once); every other command fails with it.
static bool output_failure_ends_in_error(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return false;
    const std::string& word = args[1];
    return word != "watch" && word != "tray" && word != "app" && word != "gui";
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
static int end_program(int code, bool failure_is_error)
{
    bool all_joined = background_threads().stop_and_wait(kBackgroundStopWait);
    code = finish_console_output(code, failure_is_error);
    if (!all_joined || owned_threads_left().load() != 0) {
        std::fflush(stderr);
        ::_exit(code);
    }
    return code;
}

} // namespace quorvel

int main(int argc, char** argv)
{
    using namespace quorvel;
    // A closed pipe on standard output is a failed write, never a death.
    platform::survive_closed_pipes();
    std::vector<std::string> args(argv, argv + argc);
    int code = 1;
    try {
        code = run(args);
    } catch (const std::exception& e) {
        report_uncaught(e);
        code = 1;
    }
    return end_program(code, output_failure_ends_in_error(args));
}
