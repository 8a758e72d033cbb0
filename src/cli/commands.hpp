#pragma once
// The console subcommands. Each takes the arguments after its own word and
// returns the process's exit code; each prints its own lines.

#include "runtime/loop_services.hpp"
#include "update/maker_settings.hpp"

#include <atomic>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::update {
struct InstallSteps;
}

namespace quorvel::cli {

/// Prints the twelve lines of the usage text on standard output.
void print_usage();

/// `init-config [path]`: writes the sample configuration.
int run_init_config(std::span<const std::string> args);

/// `demo`: one evaluation of a demonstration watch, in two lines.
int run_demo(std::span<const std::string> args);

/// `which <url>`: names the site adapter that serves a URL.
int run_which(std::span<const std::string> args);

/// `parse-file <url> <html>`: the listings of a saved page.
int run_parse_file(std::span<const std::string> args);

/// The exit code of a `check` that SIGHUP, SIGINT or SIGTERM stopped
/// before its last watch (128 + SIGINT, as a shell reports Ctrl-C).
inline constexpr int kInterruptedCheckExit = 130;

/// `check <config.json>`: renders and matches every watch once.
int run_check(std::span<const std::string> args);

/// True when any argument, the program's path included, is "--no-update".
bool has_no_update_flag(std::span<const std::string> args);

/// A second word after `watch` that does not begin with "--": `watch` takes
/// one configuration path only.
struct ExtraWatchWord {
    std::string word;
};

/// The configuration path of `watch`: the first word after `watch` that does
/// not begin with "--", wherever the options stand; none when there is no
/// such word. `all_args` starts with the program's path.
std::expected<std::optional<std::filesystem::path>, ExtraWatchWord> watch_config_argument(
    std::span<const std::string> all_args);

/// `watch [config.json]`: the update at start (against `maker`'s key), then
/// the watch loop with `services` until the process is stopped. Takes the
/// whole command line, the program's path first. A second path prints the
/// usage line of `watch` on standard error and gives 2.
int run_watch(std::span<const std::string> all_args, const update::MakerSettings& maker,
    runtime::LoopServices services);

/// The steps of a real update with `maker`'s key and download limit, that
/// `stop` (raised by the stop signals) ends.
update::InstallSteps steps_stopped_by(
    const std::atomic<bool>& stop, const update::MakerSettings& maker);

/// `self-update` and `update`: the update against `maker`'s key with SIGHUP,
/// SIGINT and SIGTERM ending it cleanly; always 0.
int run_self_update(const update::MakerSettings& maker);

} // namespace quorvel::cli
