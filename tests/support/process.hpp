#pragma once
// Runs a program as a child process and collects what it printed, for the
// process-level tests of the built binary.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

namespace test_support {

struct ProcessResult {
    std::string out;
    std::string err;
    int exit_code = -1; // the signal number plus 128 when it was killed
};

struct ProcessOptions {
    /// Variables set (or replaced) in the child's environment.
    std::map<std::string, std::string> set_env;
    /// Variables removed from the child's environment.
    std::vector<std::string> unset_env;
    std::optional<std::filesystem::path> cwd;
    /// Written to the child's standard input, which is then closed.
    std::string input;
    /// Opened for writing as the child's standard output (e.g. /dev/full)
    /// instead of the pipe that `out` collects.
    std::optional<std::filesystem::path> stdout_file;
};

/// Options that give the child its own home: HOME is `home`, and
/// XDG_CONFIG_HOME (so the data folder too) lies in it at `home`/config.
ProcessOptions isolated_home(const std::filesystem::path& home);

/// Runs argv[0] (looked up in PATH when it has no slash) to its end.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

/// The built quorvel executable.
std::string quorvel_binary();

/// Runs the built quorvel with the given arguments.
ProcessResult run_quorvel(const std::vector<std::string>& args, const ProcessOptions& options = {});

/// Runs a shell command line (sh -c) and returns its standard output.
std::string shell(const std::string& command);

} // namespace test_support

} // namespace quorvel
