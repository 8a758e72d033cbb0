#include "support/process_fixture.hpp"

#include "support/wait_until.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>

namespace quorvel::test_support {

namespace fs = std::filesystem;

void ProcessTest::SetUp()
{
    temp_.emplace();
    tmpdir_.emplace("TMPDIR", temp().string());
}

void ProcessTest::TearDown()
{
    EXPECT_TRUE(test_processes_gone()) << "processes of the test still alive";
    tmpdir_.reset();
    temp_.reset();
}

bool ProcessTest::test_processes_gone() const
{
    // A killed process's children may take a while to go on a busy machine.
    // Each look reads the environment of every process of the machine (some
    // 10 ms of a processor for 200 processes, more while other tests run
    // browsers): looked at ten times a second rather than a hundred, the
    // scan leaves the processor to the processes that are ending.
    return static_cast<bool>(
        wait_until([&] { return test_processes().empty(); }, std::chrono::seconds(30),
            "the end of the test's processes", std::chrono::milliseconds(100)));
}

std::vector<pid_t> ProcessTest::test_processes() const
{
    // A browser's TMPDIR lies inside its profile folder, in the test's own.
    const std::string marker = "TMPDIR=" + temp().string();
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t pid = std::stoi(name);
        if (pid == getpid())
            continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t at = 0;
        while (at < env.size()) {
            std::size_t end = env.find('\0', at);
            if (end == std::string::npos)
                end = env.size();
            std::string_view variable = std::string_view(env).substr(at, end - at);
            if (variable == marker || variable.starts_with(marker + "/")) {
                found.push_back(pid);
                break;
            }
            at = end + 1;
        }
    }
    return found;
}

} // namespace quorvel::test_support
