#pragma once
// `quorvel watch` running in the background for the process tests, its
// output going to files that the test reads while it runs.

#include "program_process.hpp"
#include "support/watched_page.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel {

namespace runtime_test {

// `quorvel watch` (or another command of the built program) running in the
// background, its output going to files.
class WatchProcess : public ProgramProcess {
public:
    WatchProcess(const std::vector<std::string>& args, const std::filesystem::path& home,
        const std::filesystem::path& logs)
        : ProgramProcess(args, home, logs, {})
    {
    }
};

} // namespace runtime_test

} // namespace quorvel
