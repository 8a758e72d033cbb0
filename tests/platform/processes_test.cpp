#include "platform/process_start.hpp"
#include "platform/processes.hpp"
#include "platform/unique_fd.hpp"

#include "support/process_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorvel::platform {

namespace fs = std::filesystem;

namespace {

// /proc/<pid>/stat: the command name in its parentheses, and the fields
// after it (from field 3, the state, on). Both empty when the process has
// ended.
struct ProcStat {
    std::string name;
    std::vector<std::string> fields;
};

ProcStat proc_stat(pid_t pid)
{
    std::string stat = test_support::read_file(fs::path("/proc") / std::to_string(pid) / "stat");
    auto open = stat.find('(');
    auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > stat.size())
        return {};
    std::istringstream rest(stat.substr(close + 2));
    return { stat.substr(open + 1, close - open - 1),
        { std::istream_iterator<std::string>(rest), {} } };
}

// Fields 5 (process group) and 19 (nice) of /proc/<pid>/stat.
std::pair<long, long> group_and_nice(pid_t pid)
{
    ProcStat stat = proc_stat(pid);
    return { std::stol(stat.fields.at(2)), std::stol(stat.fields.at(16)) };
}

// Whether the shell `shell` has a child that already runs sleep. The fake
// browser's shell forks for its sleep, and until the fork has become sleep
// the child's command line is the shell's, naming the same profile folder.
bool has_sleeping_child(pid_t shell)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ProcStat stat = proc_stat(static_cast<pid_t>(std::stol(name)));
        if (stat.name == "sleep" && stat.fields.size() > 1 && std::stol(stat.fields[1]) == shell)
            return true;
    }
    return false;
}

class Processes : public test_support::ProcessTest { };

} // namespace

TEST_F(Processes, spawn_reports_a_missing_program)
{
    auto child = platform::spawn_process("/nonexistent/browser", {});
    ASSERT_ERROR(child, "No such file or directory");
}

TEST_F(Processes, child_leads_its_own_group_at_the_given_nice_value_and_dies_with_it)
{
    platform::SpawnOptions options;
    options.nice = platform::kBelowNormalNice;
    auto child = platform::spawn_process(
        test_support::fixture_path("fake_browsers/never_writes_port"), {}, options);
    ASSERT_OK(child);
    auto [group, nice] = group_and_nice(child->pid());
    EXPECT_EQ(group, child->pid());
    EXPECT_EQ(nice, platform::kBelowNormalNice);
    EXPECT_EQ(child->has_exited(), false);
    // The script's own child (sleep) is in the group too: TearDown checks
    // that it is gone.
    child->kill_group();
    child->wait();
    EXPECT_EQ(child->has_exited(), true);
}

TEST_F(Processes, captured_stdout_reaches_end_of_file_when_the_child_ends)
{
    platform::SpawnOptions options;
    options.capture_stdout = true;
    auto child = platform::spawn_process("/bin/echo", { "hello", "world" }, options);
    ASSERT_OK(child);
    int fd = child->take_stdout();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(child->take_stdout(), -1);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    child->wait();
    EXPECT_EQ(out, "hello world\n");
}

TEST_F(Processes, environment_entries_replace_ours_of_the_same_name)
{
    // Both the spawn_process overrides and the child's view of them.
    platform::SpawnOptions options;
    options.capture_stdout = true;
    options.environment = { "HOME=/qv-home", "QV_ADDED=yes" };
    auto child = platform::spawn_process("/usr/bin/env", {}, options);
    ASSERT_OK(child);
    platform::UniqueFd fd(child->take_stdout());
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fd.get(), buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    child->wait();
    std::vector<std::string> homes;
    bool added = false;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("HOME="))
            homes.push_back(line);
        added = added || line == "QV_ADDED=yes";
    }
    EXPECT_EQ(homes, std::vector<std::string> { "HOME=/qv-home" }) << out;
    EXPECT_TRUE(added) << out;

    struct Case {
        std::vector<const char*> base;
        std::vector<std::string> overrides;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { { "A=1", "B=2" }, {}, { "A=1", "B=2" } },
        { { "A=1", "B=2" }, { "A=9" }, { "B=2", "A=9" } },
        { { "A=1" }, { "C=3", "A=" }, { "C=3", "A=" } },
        // Only a whole name is replaced, not one that starts the same.
        { { "AB=1", "A=2" }, { "A=3" }, { "AB=1", "A=3" } },
    };
    for (const auto& c : cases) {
        std::vector<char*> base;
        for (const char* e : c.base)
            base.push_back(const_cast<char*>(e));
        base.push_back(nullptr);
        EXPECT_EQ(platform::environment_words(base.data(), c.overrides), c.expected);
    }
}

TEST(UniqueFd, closes_its_descriptor_once_when_it_goes_and_hands_it_over_on_release)
{
    auto is_open = [](int fd) { return fcntl(fd, F_GETFD) != -1; };
    int raw = -1;
    {
        auto opened = platform::open_fd("/dev/null", O_RDONLY);
        ASSERT_TRUE(opened.has_value());
        raw = opened->get();
        EXPECT_NE(fcntl(raw, F_GETFD) & FD_CLOEXEC, 0);
        platform::UniqueFd moved = std::move(*opened);
        EXPECT_FALSE(*opened);
        EXPECT_EQ(moved.get(), raw);
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));

    auto pipe = platform::make_pipe();
    ASSERT_TRUE(pipe.has_value());
    int read_end = pipe->read.get();
    int write_end = pipe->write.release();
    pipe->write.reset();
    EXPECT_TRUE(is_open(write_end));
    pipe->read = platform::UniqueFd(write_end);
    EXPECT_FALSE(is_open(read_end));
    EXPECT_EQ(pipe->read.close(), 0);
    EXPECT_FALSE(is_open(write_end));
    EXPECT_EQ(pipe->read.close(), 0);
}

// A descriptor or a child that cannot be had is an error that carries the
// system's error number and its description.
TEST(UniqueFd, a_failed_open_or_start_carries_the_system_error_number)
{
    auto outcome = [](auto result) -> Result<void> {
        if (result)
            return {};
        return std::unexpected(result.error());
    };
    auto start = [&](const char* program) {
        return outcome(platform::start_process(platform::ProcessStart { .program = program }));
    };
    struct Case {
        const char* name;
        std::function<Result<void>()> call;
        int error;
    } cases[] = {
        { "open of a missing file",
            [&] { return outcome(platform::open_fd("/nonexistent/file", O_RDONLY)); }, ENOENT },
        { "open of a file as a folder",
            [&] { return outcome(platform::open_fd("/dev/null", O_RDONLY | O_DIRECTORY)); },
            ENOTDIR },
        { "start of a missing program", [&] { return start("/nonexistent/program"); }, ENOENT },
        { "start of a file that is no program", [&] { return start("/dev/null"); }, EACCES },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = c.call();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().sys_errno(), c.error);
        EXPECT_EQ(result.error().message(),
            std::string(std::strerror(c.error)) + " (os error " + std::to_string(c.error) + ")");
    }
}

TEST_F(Processes, cmdline_search_matches_name_and_whole_folder_name_only)
{
    // The names carry this test's process id: a run beside it has others.
    auto fake = test_support::fixture_path("fake_browsers/never_writes_port");
    const std::string p = std::to_string(getpid());
    auto g1 = platform::spawn_process(fake, { "--user-data-dir=/tmp/x/qv_headless_" + p + "_g1" });
    auto g12
        = platform::spawn_process(fake, { "--user-data-dir=/tmp/x/qv_headless_" + p + "_g12" });
    ASSERT_TRUE(g1.has_value() && g12.has_value());
    for (auto* child : { &*g1, &*g12 }) {
        ASSERT_TRUE(test_support::wait_until([&] { return has_sleeping_child(child->pid()); },
            std::chrono::seconds(30), "the fake browser's sleep"));
    }

    struct Case {
        const char* exe_name;
        std::string token;
        std::vector<pid_t> expected;
    };
    // The kernel keeps 15 bytes of a script's name: "never_writes_po".
    const Case cases[] = {
        { "never_writes_port", "qv_headless_" + p + "_g1", { g1->pid() } },
        { "never_writes_port", "qv_headless_" + p + "_g12", { g12->pid() } },
        { "never_writes_port", "qv_headless_" + p + "_g", {} },
        { "never_writes_port", "headless_" + p + "_g1", {} },
        { "chromium", "qv_headless_" + p + "_g1", {} },
        { "never_writes_port", "qv_headless_" + p + "0_g1", {} },
    };
    for (const auto& c : cases) {
        auto found = platform::find_processes_by_cmdline(c.exe_name, c.token);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.expected) << c.exe_name << " " << c.token;
    }
    for (auto* child : { &*g1, &*g12 }) {
        child->kill_group();
        child->wait();
    }
}

TEST_F(Processes, private_folder_is_made_fresh_for_this_user_only)
{
    fs::path dir = temp() / "profile";
    ASSERT_TRUE(platform::create_private_folder(dir).has_value());
    struct stat st { };
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder of this user that an earlier process left is emptied.
    test_support::write_file(dir / "DevToolsActivePort", "1234\n");
    ASSERT_TRUE(platform::create_private_folder(dir).has_value());
    EXPECT_FALSE(fs::exists(dir / "DevToolsActivePort"));

    // Something that is not a folder is not taken over.
    test_support::write_file(temp() / "file", "x");
    auto taken = platform::create_private_folder(temp() / "file");
    ASSERT_ERROR(taken, "File exists");
}

// A handle that is dropped ends its child's whole group and reaps it, unless
// the child was released on purpose.
TEST_F(Processes, dropped_child_is_killed_unless_released)
{
    auto fake = test_support::fixture_path("fake_browsers/never_writes_port");
    auto gone = [](pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; };
    pid_t by_destruction = 0;
    {
        auto child = platform::spawn_process(fake, {});
        ASSERT_TRUE(child.has_value());
        by_destruction = child->pid();
    }
    EXPECT_TRUE(gone(by_destruction));

    auto first = platform::spawn_process(fake, {});
    auto second = platform::spawn_process(fake, {});
    ASSERT_TRUE(first && second);
    pid_t by_assignment = first->pid();
    *first = std::move(*second);
    EXPECT_TRUE(gone(by_assignment));

    pid_t released = 0;
    {
        auto child = platform::spawn_process(fake, {});
        ASSERT_TRUE(child.has_value());
        released = child->release();
        EXPECT_EQ(child->pid(), -1);
    }
    EXPECT_FALSE(gone(released));
    ::kill(-released, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(released, &status, 0), released);
}

// The child of a thread that ends is killed with it, as it is when the
// whole program ends, by SIGKILL too.
TEST_F(Processes, child_that_ends_with_its_starter_is_killed_when_the_starting_thread_ends)
{
    pid_t pid = -1;
    std::thread starter([&] {
        platform::SpawnOptions options;
        options.ends_with_starter = true;
        auto child = platform::spawn_process(
            test_support::fixture_path("fake_browsers/never_writes_port"), {}, options);
        ASSERT_OK(child);
        pid = child->release();
    });
    starter.join();
    ASSERT_GT(pid, 0);
    int status = 0;
    EXPECT_TRUE(test_support::wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
        std::chrono::seconds(30), "the child's end"));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The script's own child (sleep) goes with the group.
    ::kill(-pid, SIGKILL);
}

// Processes that end while the scan reads their files are skipped: the scan
// runs in destructors, where an exception would end the program.
TEST_F(Processes, scan_survives_processes_that_come_and_go)
{
    std::atomic<bool> stop { false };
    std::thread churn([&] {
        while (!stop) {
            auto child = platform::spawn_process("/bin/true", {});
            if (child)
                child->wait();
        }
    });
    for (int i = 0; i < 300; ++i)
        EXPECT_TRUE(platform::find_processes_by_cmdline("true", "qv_no_such_token").empty());
    stop = true;
    churn.join();
}

// Any live process counts, whatever program it runs; a reaped child and
// numbers that are no process id do not.
TEST(process_exists, knows_the_living_from_the_dead)
{
    auto sleeper = platform::spawn_process("/bin/sleep", { "60" });
    ASSERT_TRUE(sleeper.has_value());
    pid_t dead = 0;
    {
        auto child = platform::spawn_process("/bin/true", {});
        ASSERT_TRUE(child.has_value());
        dead = child->pid();
        child->wait();
    }
    EXPECT_TRUE(platform::process_exists(getpid()));
    EXPECT_TRUE(platform::process_exists(sleeper->pid()));
    EXPECT_FALSE(platform::process_exists(dead));
    EXPECT_FALSE(platform::process_exists(0));
    EXPECT_FALSE(platform::process_exists(-1));
    EXPECT_FALSE(platform::process_exists(4194305)); // above every process id
}

} // namespace quorvel::platform
