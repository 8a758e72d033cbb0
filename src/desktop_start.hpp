#pragma once
// The desktop start of the program's entry (no subcommand, "tray", "app",
// "gui").

#include "program_settings.hpp"

#include <span>
#include <string>

namespace quorvel {

/// Update leftovers, legacy migration, the update unless "--no-update", the
/// usage ping, then the desktop application, with the maker's key and ping
/// server of `settings`, its window writing the widget record `settings`
/// names. Prints "GUI 실행 실패: {}" and returns 1 when the application
/// cannot run. `args` is the whole command line, the program's path first.
int run_desktop_start(std::span<const std::string> args, const ProgramSettings& settings);

} // namespace quorvel
