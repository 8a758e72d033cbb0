#pragma once
// The desktop start of the program's entry (no subcommand, "tray", "app",
// "gui").

#include "update/maker_settings.hpp"

#include <span>
#include <string>

namespace quorvel {

/// Update leftovers, legacy migration, the update unless "--no-update", the
/// usage ping, then the desktop application, with `maker`'s key and ping
/// server. Prints "GUI 실행 실패: {}" and returns 1 when the application
/// cannot run. `args` is the whole command line, the program's path first.
int run_desktop_start(std::span<const std::string> args, const update::MakerSettings& maker);

} // namespace quorvel
