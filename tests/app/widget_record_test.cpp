// The widget record of a built program's window under the private X server:
// the test program writes it to the file QUORVEL_WIDGET_PROBE names, and the
// real quorvel, given the same variable, writes nothing there although its
// window draws.

#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace quorvel::app {

namespace {

namespace fs = std::filesystem;
using test_support::shell;
using test_support::TempDir;

// A started program, killed and reaped when the test leaves it running.
struct Running {
    pid_t pid = -1;
    ~Running()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    int end_with_sigterm()
    {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// Starts `binary` "tray --no-update" with its own home (no watches, the
// start-up windows seen) and QUORVEL_WIDGET_PROBE naming `record`; its
// output goes to `err_file`.
pid_t start_window(const std::string& binary, const TempDir& home, const fs::path& record,
    const fs::path& err_file)
{
    fs::path data = home / "config" / "fennlow";
    test_support::write_file(data / "cfg.json", R"({"watches":[]})");
    test_support::write_file(data / "first_run_done", "");
    test_support::write_file(data / "home_prompt_dismissed", "");

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0
            && entry.rfind("QUORVEL_WIDGET_PROBE=", 0) != 0)
            env_text.push_back(entry);
    }
    env_text.push_back("HOME=" + home.path().string());
    env_text.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env_text.push_back("QUORVEL_WIDGET_PROBE=" + record.string());
    std::vector<char*> env;
    for (auto& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_text { binary, "tray", "--no-update" };
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 1, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits a minute at most, so that a broken program fails the test instead
// of hanging it.
template <class F>
testing::AssertionResult eventually(F ready, std::string_view what)
{
    return test_support::wait_until(std::move(ready), std::chrono::minutes(1), what);
}

// Whether the visible window "토링이" of `pid` shows something other than
// one flat colour: its frames have been drawn.
bool window_drawn(pid_t pid, const fs::path& png)
{
    std::istringstream ids(shell("xdotool search --onlyvisible --pid " + std::to_string(pid)
        + " --name '^토링이$' 2>/dev/null"));
    std::string window;
    if (!(ids >> window))
        return false;
    shell("import -window " + window + " '" + png.string() + "' 2>/dev/null");
    std::istringstream in(shell("convert '" + png.string()
        + "' -colorspace Gray -format '%[fx:standard_deviation]' info: 2>/dev/null"));
    double deviation = 0;
    return (in >> deviation) && deviation > 0.05;
}

} // namespace

TEST(desktop_binary_widget_record, the_test_program_writes_the_window_record_where_the_variable_says)
{
    TempDir home;
    const fs::path record = home / "record.txt";
    Running program;
    program.pid = start_window(QUORVEL_PROBE_BINARY, home, record, home / "err.txt");
    ASSERT_GT(program.pid, 0);

    // A widget of the main window, in the record's lines.
    EXPECT_TRUE(eventually(
        [&] {
            std::string text = fs::exists(record) ? test_support::read_file(record) : "";
            return text.find("item\t") != std::string::npos;
        },
        "a widget in the record"))
        << test_support::read_file(home / "err.txt");
    EXPECT_EQ(program.end_with_sigterm(), 0) << test_support::read_file(home / "err.txt");
}

TEST(desktop_binary_widget_record, quorvel_writes_no_record_whatever_the_variable_says)
{
    TempDir home;
    const fs::path record = home / "record.txt";
    Running program;
    program.pid = start_window(test_support::quorvel_binary(), home, record, home / "err.txt");
    ASSERT_GT(program.pid, 0);

    ASSERT_TRUE(eventually([&] { return window_drawn(program.pid, home / "window.png"); },
        "the window drawn"))
        << test_support::read_file(home / "err.txt");
    EXPECT_EQ(program.end_with_sigterm(), 0) << test_support::read_file(home / "err.txt");
    EXPECT_FALSE(fs::exists(record)) << test_support::read_file(record);
}

} // namespace quorvel::app
