#include "core/thread_owner.hpp"
#include "platform/child_reaper.hpp"
#include "platform/commands.hpp"
#include "support/expect_error.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace quorvel::platform {

using namespace test_support;

static bool reaped_all()
{
    return static_cast<bool>(wait_until([] { return platform::children_awaiting_reap() == 0; },
        std::chrono::seconds(30), "every child reaped"));
}

TEST(run_command, passes_each_argument_whole_and_collects_stderr_and_status)
{
    const std::string hostile = "a b; touch pwned $(id) `id` \"q\" 'a' \\ *";
    TempDir dir;
    auto outcome = platform::run_command({ "sh",
        { "-c", "cd \"$1\" && printf '%s' \"$2\" >&2; exit 3", "sh", dir.path().string(),
            hostile } });
    ASSERT_OK(outcome);
    EXPECT_EQ(outcome->err, hostile);
    EXPECT_EQ(outcome->exit_code, 3);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(run_command, reports_a_program_that_cannot_start)
{
    auto outcome = platform::run_command({ "quorvel-no-such-program", {} });
    EXPECT_ERROR_THAT(outcome, testing::HasSubstr("quorvel-no-such-program"));
}

TEST(run_command, child_inherits_no_descriptor_of_ours)
{
    // A descriptor of ours without close-on-exec must still not reach it.
    int leaked = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    std::string fd = std::to_string(leaked);
    auto leaked_check = platform::run_command(
        { "sh", { "-c", "if [ -e /proc/$$/fd/" + fd + " ]; then echo inherited >&2; fi" } });
    close(leaked);
    ASSERT_TRUE(leaked_check);
    EXPECT_EQ(leaked_check->err, "");
    EXPECT_EQ(leaked_check->exit_code, 0);
}

// A program named without a slash is looked up in PATH as the shell does: a
// folder without it or a file that may not be run sends the search on, and a
// file that may not be run is what is reported when nothing later runs.
TEST(run_command, finds_a_program_in_path_as_the_shell_does)
{
    TempDir dir;
    write_file(dir / "locked/qv-tool", "#!/bin/sh\necho from-locked >&2\n");
    std::filesystem::permissions(dir / "locked/qv-tool", std::filesystem::perms(0644));
    write_file(dir / "runs/qv-tool", "#!/bin/sh\necho from-runs >&2\n");
    std::filesystem::permissions(dir / "runs/qv-tool", std::filesystem::perms(0755));
    const std::string locked = (dir / "locked").string();
    const std::string runs = (dir / "runs").string();
    const std::string missing = (dir / "missing").string();
    struct Case {
        std::string path;
        const char* err; // what the program wrote, or null
        const char* error; // or the error of the start
    };
    const Case cases[] = {
        { missing + ":" + runs, "from-runs\n", nullptr },
        { locked + ":" + runs, "from-runs\n", nullptr },
        { runs + ":" + locked, "from-runs\n", nullptr },
        { locked + ":" + missing, nullptr, "qv-tool: Permission denied" },
        { missing, nullptr, "qv-tool: No such file or directory" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ScopedEnv path("PATH", c.path);
        auto outcome = platform::run_command({ "qv-tool", {} });
        if (c.err) {
            ASSERT_OK(outcome);
            EXPECT_EQ(outcome->err, c.err);
        } else {
            EXPECT_ERROR(outcome, c.error);
        }
    }
}

// The helper programs start with SIGINT, SIGTERM, SIGPIPE and SIGCHLD at
// their defaults and nothing blocked, whatever this program ignores or
// blocks itself.
TEST(run_command, child_starts_with_default_signals_and_nothing_blocked)
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_int { };
    sigaction(SIGINT, &ignore, &old_int);
    sigset_t term, old_mask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &old_mask);
    auto outcome = platform::run_command(
        { "sh", { "-c", "exec grep -E '^Sig(Ign|Blk)' /proc/self/status >&2" } });
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGINT, &old_int, nullptr);
    ASSERT_OK(outcome);
    unsigned long long ignored = 0, blocked = 0;
    ASSERT_EQ(std::sscanf(outcome->err.c_str(), "SigBlk: %llx SigIgn: %llx", &blocked, &ignored), 2)
        << outcome->err;
    EXPECT_EQ(blocked, 0u);
    EXPECT_EQ(ignored & (1ull << (SIGINT - 1)), 0u);
}

TEST(start_command, children_left_running_are_reaped_and_can_be_ended)
{
    auto quick = platform::start_command({ "true", {} });
    auto slow = platform::start_command({ "sleep", { "600" } });
    ASSERT_TRUE(quick && slow);
    EXPECT_NE(*quick, *slow);

    platform::terminate_child(*slow);

    EXPECT_TRUE(reaped_all());
    // A ticket whose child is gone is ignored.
    platform::terminate_child(*slow);
}

// The reaper's thread sleeps on its children and wakes for a stop: the
// program's end does not wait for a child that goes on running. A child
// handed over after the stop gets a new thread, which reaps every child.
TEST(start_command, the_reaper_ends_at_the_stop_and_comes_back_for_the_next_child)
{
    auto slow = platform::start_command({ "sleep", { "600" } });
    ASSERT_TRUE(slow);
    EXPECT_GE(background_threads().running(), 1u);
    EXPECT_TRUE(background_threads().stop_and_wait(std::chrono::seconds(30)));
    EXPECT_EQ(background_threads().running(), 0u);
    EXPECT_EQ(platform::children_awaiting_reap(), 1u);

    platform::terminate_child(*slow);
    ASSERT_TRUE(platform::start_command({ "true", {} }));
    EXPECT_TRUE(reaped_all());
}

TEST(start_command, reports_a_program_that_cannot_start)
{
    EXPECT_FALSE(platform::start_command({ "quorvel-no-such-program", {} }));
    EXPECT_FALSE(platform::start_command({ "/nonexistent/dir/prog", {} }));
}

// A helper program that does not end (notify-send waiting on a hung
// notification service) is killed at the deadline or when the caller stops.
TEST(run_command, a_program_past_its_limit_or_stop_is_killed_and_reaped)
{
    using namespace std::chrono;
    auto started = steady_clock::now();
    auto outcome = platform::run_command(
        { "sleep", { "60" } }, platform::WaitLimit::from_now(milliseconds(300)));
    EXPECT_ERROR(outcome, "sleep: 시간 초과");
    // A generous bound: without the limit the call lasts the full minute.
    EXPECT_LT(steady_clock::now() - started, seconds(30));

    // A program that closes its standard error and goes on is not waited for either.
    outcome = platform::run_command({ "sh", { "-c", "exec 2>&-; sleep 60" } },
        platform::WaitLimit::from_now(milliseconds(300)));
    EXPECT_ERROR(outcome, "sh: 시간 초과");

    std::atomic<bool> stop { false };
    std::thread raiser([&] {
        std::this_thread::sleep_for(milliseconds(200));
        stop = true;
    });
    started = steady_clock::now();
    outcome = platform::run_command(
        { "sleep", { "60" } }, platform::WaitLimit::from_now(seconds(120), &stop));
    raiser.join();
    EXPECT_ERROR(outcome, "sleep: 중단됨");
    EXPECT_LT(steady_clock::now() - started, seconds(30));

    // Within its limit a program runs to its end as before.
    outcome = platform::run_command(
        { "sh", { "-c", "echo done >&2; exit 4" } }, platform::WaitLimit::from_now(seconds(60)));
    ASSERT_OK(outcome);
    EXPECT_EQ(outcome->exit_code, 4);
    EXPECT_EQ(outcome->err, "done\n");
}

} // namespace quorvel::platform
