// The built program stopped from outside while it works with the real
// headless browser on pages of 127.0.0.1: SIGHUP (the terminal closed) on
// `watch`, SIGINT (Ctrl-C) on `check` in the middle of a render, and a
// `check` whose reader of standard output has gone. After each: the browser
// ended, no profile folder left (the fixture checks), histories saved.

#include "fetch/edge.hpp"
#include "records/config.hpp"
#include "records/price_history.hpp"
#include "support/browser_fixture.hpp"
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

class StoppedCommands : public BrowserTest {
protected:
    int requests_of(const std::string& target) const
    {
        std::string wanted = "GET ";
        wanted.append(target);
        int n = 0;
        for (const std::string& r : server.requests())
            n += r == wanted;
        return n;
    }
    records::Watch watch_of(const std::string& id, const std::string& path) const
    {
        return test_support::WatchBuilder(id, server.url(path)).max_price(5000);
    }
};

} // namespace

// The second poll alerts and is followed by its wait; SIGHUP then ends the
// loop as a quit: exit 0, the second poll's point saved, the browser gone.
TEST_F(StoppedCommands, sighup_ends_watch_with_the_pass_in_progress_saved)
{
    test_support::TempDir home, logs;
    records::Watch w = watch_of("hup", "/list?x=barotem.com");
    const fs::path cfg = write_one_watch_config(home.path(), w);
    server.route_sequence("GET", list_target(w),
        { page({ { "A", 1000, "first" } }),
            page({ { "A", 1000, "first" }, { "B", 900, "cheaper" } }) });

    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    ASSERT_TRUE(
        test_support::wait_until([&] { return watch.out().find("900원 cheaper\n") != std::string::npos; },
            90s, "the second poll's alert"))
        << watch.out() << watch.err();
    watch.signal(SIGHUP);
    EXPECT_EQ(watch.wait_exit(30s), 0) << watch.err();

    records::PriceHistories saved = test_support::saved_histories(records::history_path(cfg));
    ASSERT_EQ(saved["hup"].points.size(), 2u);
    EXPECT_EQ(saved["hup"].points[0].min_price, 1000);
    EXPECT_EQ(saved["hup"].points[1].min_price, 900);
    EXPECT_TRUE(test_processes_gone());
}

// Ctrl-C while the first watch's page is still loading: the render gives
// up, the browser ends, the second watch is never rendered, exit 130.
TEST_F(StoppedCommands, sigint_ends_check_during_a_render_with_exit_130)
{
    test_support::TempDir home, logs;
    records::Watch slow = watch_of("slow", "/slow?x=barotem.com");
    records::Watch next = watch_of("next", "/next?x=barotem.com");
    server.route("GET", list_target(slow), Response { .hang = true });
    server.route("GET", list_target(next), page({ { "A", 1000, "first" } }));
    records::WatcherConfig config;
    config.watches = { slow, next };
    test_support::write_file(home / "cfg.json", config.serialize());

    ProgramProcess check({ "check", (home / "cfg.json").string() }, home.path(), logs.path());
    ASSERT_TRUE(test_support::wait_until(
        [&] { return requests_of(list_target(slow)) > 0; }, 60s, "the slow page's request"));
    // The render is under way: its page has been asked for and not answered.
    EXPECT_EQ(check.wait_exit(300ms), -1);
    check.signal(SIGINT);
    EXPECT_EQ(check.wait_exit(30s), 130) << check.err();

    EXPECT_EQ(check.out(), "\n=== [slow] " + slow.url + " ===\n");
    EXPECT_EQ(check.err(), "");
    EXPECT_EQ(requests_of(list_target(next)), 0);
    EXPECT_TRUE(test_processes_gone());
}

// `check cfg.json | head -2` with five watches: once the reader has gone,
// the check stops at the next report instead of rendering the rest, ends
// its browser and fails with the write error.
TEST_F(StoppedCommands, check_whose_reader_went_away_stops_and_reports_the_failed_output)
{
    test_support::TempDir home, logs;
    records::WatcherConfig config;
    for (const char* id : { "w1", "w2", "w3", "w4", "w5" })
        config.watches.push_back(watch_of(id, "/list?x=barotem.com"));
    server.route("GET", list_target(config.watches[0]), page({ { "A", 1000, "first" } }));
    test_support::write_file(home / "cfg.json", config.serialize());

    ProgramProcess check({ "check", (home / "cfg.json").string() }, home.path(), logs.path(),
        { .stdout_pipe = true });
    ASSERT_TRUE(check.read_out_until("=== [w1]", 60s)) << check.piped();
    check.close_out();
    EXPECT_EQ(check.wait_exit(60s), 1) << check.err();
    EXPECT_TRUE(check.err().starts_with("표준 출력 쓰기 실패: ")) << check.err();
    EXPECT_LE(requests_of(list_target(config.watches[0])), 2);
    EXPECT_TRUE(test_processes_gone());
}

// SIGKILL leaves the program no time to end its browser: the browser ends
// with it by itself. Its profile folder stays for the next start's sweep.
TEST_F(StoppedCommands, sigkill_of_watch_ends_its_browser_too)
{
    test_support::TempDir home, logs;
    records::Watch w = watch_of("kill", "/list?x=barotem.com");
    const fs::path cfg = write_one_watch_config(home.path(), w);
    server.route("GET", list_target(w), page({ { "A", 1000, "first" } }));

    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    ASSERT_TRUE(test_support::wait_until(
        [&] { return requests_of(list_target(w)) >= 1; }, 90s, "the browser's first render"));
    ASSERT_FALSE(test_processes().empty());
    EXPECT_EQ(watch.stop(SIGKILL), 128 + SIGKILL);
    EXPECT_TRUE(test_support::wait_until(
        [&] { return test_processes().empty(); }, 2s, "the end of the killed program's browser"));

    fetch::sweep_stale_profiles(real_chromium());
}

} // namespace quorvel::cli
