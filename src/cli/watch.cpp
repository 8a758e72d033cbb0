#include "cli/commands.hpp"

#include "core/console.hpp"
#include "platform/stop_signals.hpp"
#include "runtime/watch_thread.hpp"
#include "update/update_install.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace quorvel::cli {

bool has_no_update_flag(std::span<const std::string> args)
{
    return std::find(args.begin(), args.end(), "--no-update") != args.end();
}

std::expected<std::optional<std::filesystem::path>, ExtraWatchWord> watch_config_argument(
    std::span<const std::string> all_args)
{
    std::optional<std::filesystem::path> path;
    for (std::size_t i = 2; i < all_args.size(); ++i) {
        if (all_args[i].starts_with("--"))
            continue;
        if (path)
            return std::unexpected(ExtraWatchWord { all_args[i] });
        path = std::filesystem::path(all_args[i]);
    }
    return path;
}

int run_watch(std::span<const std::string> all_args, const update::MakerSettings& maker,
    runtime::LoopServices services)
{
    // A word the user typed is never dropped: a second path ends the command
    // before anything is written, updated or started.
    auto config_path = watch_config_argument(all_args);
    if (!config_path) {
        print_err("usage: quorvel watch [config.json] [--no-update]\n");
        return 2;
    }
    // From the first step on, SIGHUP, SIGINT and SIGTERM end `watch` as
    // they end its loop: during the update at start they end the update at
    // once (nothing of the download left) and `watch` with exit code 0.
    std::atomic<bool> stop { false };
    platform::StopSignals stop_signals(stop);
    // A newer signed release is installed and started here, and this
    // process ends; otherwise watching starts with the running version.
    if (!has_no_update_flag(all_args))
        update::auto_update_at_start(steps_stopped_by(stop, maker));
    if (stop.load())
        return 0;
    auto result = runtime::run_watch_command(std::move(*config_path), std::move(services), &stop);
    if (!result) {
        print_err("실행 실패: {}\n", result.error().message());
        return 1;
    }
    return 0;
}

} // namespace quorvel::cli
