/*
 * Runs the platform process helpers against real processes. The tests cover a spawn failure, a
 * child's process group and nice value, stdout capture, command-line search, and private folder
 * creation. Tests run in the BrowserTest fixture; per the comment at kill_group, its TearDown
 * checks that spawned descendants are gone. So each test that starts a long-lived child kills its
 * group and waits before ending. group_and_nice reads /proc to see what spawn_process set up.
 */
#include "platform/processes.hpp"

#include "browser_fixture.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace fetch_test;
namespace fs = std::filesystem;

namespace {

// Fields 5 (process group) and 19 (nice) of /proc/<pid>/stat.
std::pair<long, long> group_and_nice(pid_t pid)
{
    // Reads the single stat line of a live process; it throws through at() or stol if the line is
    // shorter than expected.
    std::string stat = test_support::read_file(fs::path("/proc") / std::to_string(pid) / "stat");
    // The command name sits in parentheses and may hold spaces, so parsing starts two characters
    // past the last ')', skipping it and the following space.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> fields { std::istream_iterator<std::string>(rest), {} };
    // After the skip, field 3 (state) is index 0, so field 5 is index 2 and field 19 is index 16.
    return { std::stol(fields.at(2)), std::stol(fields.at(16)) };
}

class Processes : public BrowserTest { };

} // namespace

TEST_F(Processes, spawn_reports_a_missing_program)
{
    // The failure comes back as an error value rather than a child; its message is the standard
    // text for ENOENT.
    auto child = platform::spawn_process("/nonexistent/browser", {});
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error().message(), "No such file or directory");
}

TEST_F(Processes, child_leads_its_own_group_at_the_given_nice_value_and_dies_with_it)
{
    platform::SpawnOptions options;
    options.nice = platform::kBelowNormalNice;
    auto child = platform::spawn_process(
        test_support::fixture_path("fake_browsers/never_writes_port"), {}, options);
    ASSERT_TRUE(child.has_value()) << child.error().message();
    auto [group, nice] = group_and_nice(child->pid());
    // A group id equal to the child's pid shows the child was made the leader of a new group.
    EXPECT_EQ(group, child->pid());
    EXPECT_EQ(nice, platform::kBelowNormalNice);
    EXPECT_EQ(child->has_exited(), false);
    // The script's own child (sleep) is in the group too: TearDown checks
    // that it is gone.
    child->kill_group();
    // wait reaps the child after the group is killed, which is why has_exited now reads true.
    child->wait();
    EXPECT_EQ(child->has_exited(), true);
}

TEST_F(Processes, captured_stdout_reaches_end_of_file_when_the_child_ends)
{
    platform::SpawnOptions options;
    options.capture_stdout = true;
    auto child = platform::spawn_process("/bin/echo", { "hello", "world" }, options);
    ASSERT_TRUE(child.has_value()) << child.error().message();
    // take_stdout hands the pipe over once: the second call returns -1, so this caller owns the
    // descriptor and closes it.
    int fd = child->take_stdout();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(child->take_stdout(), -1);
    std::string out;
    char buffer[256];
    // The loop ends only when read returns 0 or an error, so it would block forever if a write end
    // of the pipe stayed open after echo exited.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    child->wait();
    EXPECT_EQ(out, "hello world\n");
}

TEST_F(Processes, cmdline_search_matches_name_and_whole_folder_name_only)
{
    auto fake = test_support::fixture_path("fake_browsers/never_writes_port");
    // The two folder names differ only by a trailing "2", so a prefix match would confuse g1 with
    // g12.
    auto g1 = platform::spawn_process(fake, { "--user-data-dir=/tmp/x/qv_headless_7_g1" });
    auto g12 = platform::spawn_process(fake, { "--user-data-dir=/tmp/x/qv_headless_7_g12" });
    ASSERT_TRUE(g1.has_value() && g12.has_value());

    struct Case {
        const char* exe_name;
        const char* token;
        std::vector<pid_t> expected;
    };
    // The kernel keeps 15 bytes of a script's name: "never_writes_po".
    const Case cases[] = {
        { "never_writes_port", "qv_headless_7_g1", { g1->pid() } },
        { "never_writes_port", "qv_headless_7_g12", { g12->pid() } },
        { "never_writes_port", "qv_headless_7_g", {} },
        { "never_writes_port", "headless_7_g1", {} },
        { "chromium", "qv_headless_7_g1", {} },
        { "never_writes_port", "qv_headless_8_g1", {} },
    };
    // A prefix ("qv_headless_7_g"), a suffix ("headless_7_g1"), another number, and another
    // program name each find nothing.
    for (const auto& c : cases) {
        auto found = platform::find_processes_by_cmdline(c.exe_name, c.token);
        // Results are sorted because the search does not promise an order.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.expected) << c.exe_name << " " << c.token;
    }
    // Both children are killed with their groups, so TearDown finds no leftover process.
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
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder of this user that an earlier process left is emptied.
    test_support::write_file(dir / "DevToolsActivePort", "1234\n");
    // A second call on the same folder succeeds and leaves it empty.
    ASSERT_TRUE(platform::create_private_folder(dir).has_value());
    EXPECT_FALSE(fs::exists(dir / "DevToolsActivePort"));

    // Something that is not a folder is not taken over.
    test_support::write_file(temp() / "file", "x");
    auto taken = platform::create_private_folder(temp() / "file");
    ASSERT_FALSE(taken.has_value());
    // A regular file at the path makes the call fail with EEXIST's message, and the file is left
    // in place.
    EXPECT_EQ(taken.error().message(), "File exists");
}
