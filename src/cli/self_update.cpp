#include "cli/commands.hpp"

#include "platform/stop_signals.hpp"
#include "update/update_install.hpp"

namespace quorvel::cli {

update::InstallSteps steps_stopped_by(
    const std::atomic<bool>& stop, const update::MakerSettings& maker)
{
    update::InstallSteps steps;
    steps.public_key_hex = maker.update_public_key;
    steps.download_limit = maker.download_limit;
    steps.stop_requested = [&stop] { return stop.load(); };
    return steps;
}

int run_self_update(const update::MakerSettings& maker)
{
    // From the first step on, SIGHUP, SIGINT and SIGTERM end the update at
    // once with its own line, nothing of the download left behind.
    std::atomic<bool> stop { false };
    platform::StopSignals stop_signals(stop);
    // Exit code 0 whatever the update did; a successful one never returns.
    update::run_self_update(steps_stopped_by(stop, maker));
    return 0;
}

} // namespace quorvel::cli
