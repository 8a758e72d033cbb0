#pragma once
// The desktop start of the program's entry (no subcommand, "tray", "app",
// "gui").

#include <string>
#include <vector>

namespace quorvel {

/// Update leftovers, legacy migration, the update unless "--no-update", the
/// usage ping, then the desktop application. Prints "GUI 실행 실패: {}" and
/// returns 1 when the application cannot run. `args` is the whole command
/// line, the program's path first.
int run_desktop_start(const std::vector<std::string>& args);

} // namespace quorvel
