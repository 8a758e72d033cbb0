// Several copies of the built program at once, with the real headless
// browser on pages of 127.0.0.1: a copy at another path, or an instance
// whose executable was renamed or deleted while it runs, keeps its browser
// and profile folder through every other copy's start-up sweep; two watch
// loops on one configuration are refused, the second one losing nothing.

#include "records/config.hpp"
#include "records/price_history.hpp"
#include "support/browser_fixture.hpp"
#include "support/process.hpp"
#include "support/program_process.hpp"
#include "support/saved_histories.hpp"
#include "support/temp_dir.hpp"
#include "support/watch_builder.hpp"
#include "support/watched_page.hpp"

#include <gtest/gtest.h>

namespace quorvel::cli {

using namespace fetch_test;
using namespace runtime_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class Instances : public BrowserTest {
protected:
    // A configuration of one watch on a page of the test server, polled
    // every 3 seconds.
    fs::path write_config(const fs::path& dir, const std::string& id)
    {
        const records::Watch w = test_support::WatchBuilder(id, server.url("/list?x=barotem.com"));
        server.route("GET", list_target(w), page({ { "A", 1000, "first" } }));
        return write_one_watch_config(dir, w);
    }
    // The processes of a browser whose command line names the folder.
    static std::vector<pid_t> browser_of(const std::string& folder)
    {
        return platform::find_processes_by_cmdline("chromium", folder);
    }
    static bool all_alive(const std::vector<pid_t>& pids)
    {
        for (pid_t pid : pids) {
            if (!platform::process_exists(pid))
                return false;
        }
        return true;
    }
    static std::string copy_program(const fs::path& dir, const std::string& name)
    {
        fs::create_directories(dir);
        fs::copy_file(test_support::quorvel_binary(), dir / name);
        return (dir / name).string();
    }
};

} // namespace

// A watching instance started from one copy of the program; `check` runs
// from a copy at another path, then again after the watching instance's
// executable has been renamed (as a self-update does) and deleted. Each
// check sweeps the temporary folder; the watcher's browser and folder stay
// and its polls go on.
TEST_F(Instances, other_copies_and_a_renamed_executable_keep_each_others_browsers)
{
    test_support::TempDir home, logs, programs, checker_home;
    const fs::path cfg = write_config(home.path(), "mine");
    const fs::path other_cfg = write_config(checker_home.path(), "theirs");
    const std::string watcher_binary = copy_program(programs / "a", "quorvel");
    const std::string checker_binary = copy_program(programs / "b", "quorvel-copy");

    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path(),
        { .binary = watcher_binary });
    ASSERT_TRUE(test_support::wait_until(
        [&] { return fs::exists(records::history_path(cfg)); }, 90s, "the watcher's first pass"))
        << watch.err();
    const std::vector<std::string> folders = profile_folders();
    ASSERT_EQ(folders.size(), 1u);
    const std::vector<pid_t> browser = browser_of(folders[0]);
    ASSERT_FALSE(browser.empty());

    auto check_from_the_other_copy = [&](const std::string& when) {
        auto options = test_support::isolated_home(checker_home.path());
        auto result
            = test_support::run_process({ checker_binary, "check", other_cfg.string() }, options);
        EXPECT_EQ(result.exit_code, 0) << when << ": " << result.err;
        EXPECT_NE(result.out.find("전체 1개"), std::string::npos) << when << ": " << result.out;
        EXPECT_TRUE(fs::exists(temp() / folders[0])) << when;
        EXPECT_TRUE(all_alive(browser)) << when;
        EXPECT_EQ(browser_of(folders[0]).size(), browser.size()) << when;
    };
    check_from_the_other_copy("copy at another path");
    check_from_the_other_copy("copy at another path, again");
    fs::rename(watcher_binary, watcher_binary + ".old");
    check_from_the_other_copy("watcher's executable renamed");
    fs::remove(watcher_binary + ".old");
    check_from_the_other_copy("watcher's executable deleted");

    // The watcher still polls in its own browser.
    const auto before
        = test_support::saved_histories(records::history_path(cfg))["mine"].points.size();
    EXPECT_TRUE(test_support::wait_until(
        [&] {
            return test_support::saved_histories(records::history_path(cfg))["mine"].points.size()
                > before
                || watch.err().find("렌더 실패") != std::string::npos;
        },
        30s, "a later pass of the watcher"));
    EXPECT_EQ(watch.err().find("렌더 실패"), std::string::npos) << watch.err();
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.wait_exit(30s), 0) << watch.err();
    EXPECT_TRUE(test_processes_gone());
}

// A second `watch` of the same configuration says why in one line and
// exits 1 before it starts a browser or writes anything; the first goes on,
// its histories intact. Once the first has ended, a new one may start.
TEST_F(Instances, a_second_watch_of_the_same_configuration_is_refused)
{
    test_support::TempDir home, logs, second_logs, third_logs;
    const fs::path cfg = write_config(home.path(), "one");

    ProgramProcess first({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(records::history_path(cfg)); },
        90s, "the first watcher's first pass"))
        << first.err();
    const std::string history_before = test_support::read_file(records::history_path(cfg));

    auto second = test_support::run_quorvel(
        { "watch", cfg.string(), "--no-update" }, test_support::isolated_home(home.path()));
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.err,
        "실행 실패: 같은 설정을 이미 다른 창 또는 watch가 감시 중입니다: " + cfg.string() + "\n");
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(profile_folders().size(), 1u);

    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(30s), 0) << first.err();
    const records::PriceHistories saved = test_support::saved_histories(records::history_path(cfg));
    ASSERT_EQ(saved.count("one"), 1u);
    EXPECT_GE(saved.at("one").points.size(),
        records::deserialize_price_histories(history_before).at("one").points.size());
    EXPECT_TRUE(test_processes_gone());

    // The lock went with the first watcher.
    ProgramProcess third({ "watch", cfg.string(), "--no-update" }, home.path(), third_logs.path());
    EXPECT_TRUE(
        test_support::wait_until([&] { return third.out().find("[watcher] 시작") != std::string::npos; },
            60s, "the third watcher's start"))
        << third.err();
    third.signal(SIGTERM);
    EXPECT_EQ(third.wait_exit(30s), 0) << third.err();
}

} // namespace quorvel::cli
