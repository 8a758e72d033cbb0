#pragma once
// The whole program after `main`: an activation link first, then the command
// its words name, then the end of the program (background threads stopped,
// console output flushed).

#include "program_settings.hpp"

namespace quorvel {

/// Runs the program's command line with `settings` and returns the
/// process's exit code, or ends the process at once when a background
/// thread would still be running inside a library at `exit`.
int program_main(int argc, char** argv, const ProgramSettings& settings);

} // namespace quorvel
