// The built program's `watch` against a list page on 127.0.0.1 rendered by
// the real headless browser: start failures and a stop by SIGINT.

#include "records/config.hpp"
#include "records/price_history.hpp"
#include "support/browser_fixture.hpp"
#include "support/process.hpp"
#include "support/program_process.hpp"
#include "support/saved_histories.hpp"
#include "support/temp_dir.hpp"
#include "support/watch_builder.hpp"
#include "support/watched_page.hpp"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorvel::cli {

using namespace fetch_test;
using namespace runtime_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::read_file;
using test_support::WatchBuilder;

class WatchCommand : public BrowserTest {
protected:
    static int requests_of(const TestServer& site, const std::string& target)
    {
        int n = 0;
        for (const std::string& r : site.requests())
            n += r == "GET " + target;
        return n;
    }
    /// The list page of two listings that the watch matches.
    static Response two_listings()
    {
        return page({ { "A", 1000, "first" }, { "B", 1200, "second" } });
    }
};

TEST_F(WatchCommand, a_configuration_that_cannot_be_written_ends_the_command_at_once)
{
    test_support::TempDir home;
    test_support::write_file(home / "file", "x");
    auto result = test_support::run_quorvel(
        { "watch", (home / "file" / "cfg.json").string(), "--no-update" },
        test_support::isolated_home(home.path()));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.err.starts_with("실행 실패: ")) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(test_processes_gone());
}

TEST_F(WatchCommand, sigint_ends_the_loop_like_a_quit)
{
    test_support::TempDir home, logs;
    const records::Watch w = WatchBuilder("int", server.url("/list?x=barotem.com"));
    records::WatcherConfig config;
    config.watches.push_back(w);
    const fs::path cfg = home / "cfg.json";
    test_support::write_file(cfg, config.serialize());
    server.route("GET", list_target(w), page({ { "A", 1000, "only" } }));

    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    ASSERT_TRUE(watch.wait_for_output("[watcher] 설정 로드: 감시 1개\n"));
    EXPECT_EQ(watch.stop(SIGINT), 0);
    EXPECT_EQ(watch.err(), "");
    EXPECT_TRUE(fs::exists(records::history_path(cfg)));
}

TEST_F(WatchCommand, names_duplicate_watch_ids_in_one_line_at_load)
{
    test_support::TempDir home, logs;
    records::WatcherConfig config;
    for (const char* path :
        { "/list?x=barotem.com&a=1", "/list?x=barotem.com&a=2", "/list?x=barotem.com&a=3" }) {
        const records::Watch w
            = WatchBuilder(config.watches.empty() ? "local-1" : "local-dup", server.url(path));
        config.watches.push_back(w);
        server.route("GET", list_target(w), page({ { "A", 1000, "only" } }));
    }
    const fs::path cfg = home / "cfg.json";
    test_support::write_file(cfg, config.serialize());

    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    ASSERT_TRUE(watch.wait_for_output("[watcher] 설정 로드: 감시 3개\n"));
    EXPECT_EQ(watch.stop(SIGINT), 0);
    EXPECT_EQ(watch.err(),
        "[watcher] 감시 id 중복: local-dup — 같은 id의 감시는 상태를 함께 씁니다. id를 서로 다르게 "
        "고치세요\n");
}

// The site goes away and comes back on the same address: the polls of the
// outage fail as renders, and the first good poll after it compares with
// the last good one before it, so no listing is "Sold" and then a "Match".
TEST_F(WatchCommand, an_outage_of_the_site_is_a_failed_poll_not_an_alert)
{
    test_support::TempDir home, logs;
    std::optional<TestServer> site;
    site.emplace();
    const std::uint16_t port = site->port();
    const records::Watch w = WatchBuilder("outage", site->url("/list?x=barotem.com"));
    const std::string target = list_target(w);
    site->route("GET", target, two_listings());
    const fs::path cfg = write_one_watch_config(home.path(), w);

    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    // The second request starts the second poll: the baseline is done.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return requests_of(*site, target) >= 2; }, 90s, "two polls before the outage"));
    site.reset();
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            return watch.err().find("렌더 실패(outage)") != std::string::npos
                || watch.out().find("[alert]") != std::string::npos;
        },
        90s, "a poll during the outage"))
        << watch.err();
    site.emplace(port);
    site->route("GET", target, two_listings());
    ASSERT_TRUE(test_support::wait_until(
        [&] { return requests_of(*site, target) >= 2; }, 90s, "two polls after the outage"));
    EXPECT_EQ(watch.stop(SIGINT), 0);

    EXPECT_EQ(watch.out().find("[alert]"), std::string::npos) << watch.out();
    EXPECT_NE(watch.err().find("페이지 열기 실패: net::ERR_CONNECTION_REFUSED"), std::string::npos)
        << watch.err();
}

// A site that answers with an error status for a while: its error body is
// no list page without listings.
TEST_F(WatchCommand, an_error_status_of_the_site_is_a_failed_poll_not_an_alert)
{
    test_support::TempDir home, logs;
    const records::Watch w = WatchBuilder("busy", server.url("/list?x=barotem.com"));
    const std::string target = list_target(w);
    const Response unavailable { 503, "text/html",
        "<html><body><h1>Service Unavailable</h1>" + std::string(400, '.') + "</body></html>",
        false };
    // One good page, error answers for a few failed polls (one request
    // each: the browser that was told the error is not asked again), then
    // good pages again.
    std::vector<Response> answers { two_listings() };
    answers.insert(answers.end(), 3, unavailable);
    answers.push_back(two_listings());
    server.route_sequence("GET", target, answers);
    const fs::path cfg = write_one_watch_config(home.path(), w);

    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    // Two requests after the last error answer: a good poll after it is done.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return requests_of(server, target) >= 6; }, 150s, "two polls after the errors"))
        << watch.err();
    EXPECT_EQ(watch.stop(SIGINT), 0);

    EXPECT_EQ(watch.out().find("[alert]"), std::string::npos) << watch.out();
    EXPECT_NE(watch.err().find("페이지 열기 실패: HTTP 503"), std::string::npos) << watch.err();
}

// Pages a site shows in place of its list page between good ones: a
// maintenance notice at 200 without rows, a redirect to a login page, and
// a redirect to another page of the site with rows in the same markup (one
// of them far cheaper). None of them is a market state: no alert, no
// history point, and the cheaper row of the other page never becomes the
// watch's all-time low. A listing that is really gone is one Sold.
TEST_F(WatchCommand, pages_that_are_not_the_list_page_raise_no_alert_and_keep_the_history)
{
    test_support::TempDir home, logs;
    const records::Watch w = WatchBuilder("seven", server.url("/list?x=barotem.com"))
                                 .max_price(5000)
                                 .notify_new_lowest()
                                 .notify_sold();
    const std::string target = list_target(w);
    std::vector<Row> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back({ fmt::format("L{}", i), 1000 + 100 * i, fmt::format("item{}", i) });
    std::vector<Row> six = seven;
    six.erase(six.begin() + 3); // item3 at 1300 is sold
    const Response maintenance { 200, "text/html; charset=utf-8",
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><h1>서비스 점검 중</h1>"
            + std::string(2000, ' ') + "<p>잠시 후 다시 이용해 주세요.</p></body></html>",
        false };
    server.route("GET", "/login",
        Response { 200, "text/html; charset=utf-8",
            "<!DOCTYPE html><html><body><form><input name=\"id\"><input name=\"pw\"></form>"
                + std::string(2000, ' ') + "</body></html>",
            false });
    server.route("GET", "/featured?x=barotem.com",
        page({ { "F1", 50, "featured cheap" }, { "F2", 1500, "featured" } }));
    server.route_sequence("GET", target,
        { page(seven), page(seven), maintenance, page(seven),
            Response { 302, "text/html", "", false, false, "/login" }, page(seven),
            Response { 302, "text/html", "", false, false, "/featured?x=barotem.com" },
            page(seven), page(six) });
    const fs::path cfg = write_one_watch_config(home.path(), w);

    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    // Two requests of the six-row page: its poll is done.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return requests_of(server, target) >= 10; }, 150s, "two polls of the six rows"))
        << watch.err();
    EXPECT_EQ(watch.stop(SIGINT), 0);
    const int requests = requests_of(server, target);

    std::vector<std::string> alerts;
    std::istringstream out(watch.out());
    for (std::string line; std::getline(out, line);)
        if (line.starts_with("[alert]"))
            alerts.push_back(line);
    EXPECT_EQ(alerts, std::vector<std::string> { "[alert] Sold 1300원 item3" }) << watch.out();
    const std::string err = watch.err();
    EXPECT_NE(err.find("[watcher] 파싱 실패(seven): 매물 행이 없는 페이지\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("[watcher] 렌더 실패(seven): 목록 페이지가 아님: " + server.url("/login")
                  + "\n"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("[watcher] 렌더 실패(seven): 목록 페이지가 아님: "
                  + server.url("/featured?x=barotem.com") + "\n"),
        std::string::npos)
        << err;

    auto histories = test_support::saved_histories(records::history_path(cfg));
    ASSERT_EQ(histories.count("seven"), 1u);
    const records::PriceHistory& history = histories.at("seven");
    EXPECT_EQ(history.all_time_low, 1000);
    // One point per good poll: the three other pages added none (the last
    // request may belong to a poll the stop cut short).
    EXPECT_LE(history.points.size(), static_cast<std::size_t>(requests - 3));
    EXPECT_GE(history.points.size(), static_cast<std::size_t>(requests - 4));
    for (const records::PricePoint& point : history.points)
        EXPECT_EQ(point.min_price, 1000);
}

// A FIFO in place of the history file: the start does not wait on it, the
// loop watches, keeps the FIFO aside at its first save (saying so on
// standard error) and stops on SIGTERM with its histories saved.
TEST_F(WatchCommand, a_fifo_in_place_of_the_history_file_is_kept_aside_and_sigterm_stops_it)
{
    test_support::TempDir home, logs;
    const records::Watch w = WatchBuilder("fifo", server.url("/list?x=barotem.com"));
    server.route("GET", list_target(w), page({ { "A", 1000, "only" } }));
    const fs::path cfg = write_one_watch_config(home.path(), w);
    const fs::path history = records::history_path(cfg);
    ASSERT_EQ(::mkfifo(history.c_str(), 0600), 0);

    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    EXPECT_TRUE(test_support::wait_until(
        [&] { return watch.err().find("가격 이력 파일을 읽을 수 없어 ") != std::string::npos; },
        90s, "the FIFO kept aside at the first save"))
        << watch.err();
    EXPECT_EQ(watch.stop_within(SIGTERM, 30s), 0) << watch.err();
    EXPECT_EQ(test_support::saved_histories(history).count("fifo"), 1u);
    std::size_t fifos_kept = 0;
    for (const auto& entry : fs::directory_iterator(home.path())) {
        if (entry.path().filename().string().starts_with("cfg.json.history.json.unreadable-"))
            fifos_kept += fs::is_fifo(entry.path()) ? 1 : 0;
    }
    EXPECT_EQ(fifos_kept, 1u);
    EXPECT_TRUE(test_processes_gone());
}

// A lock file another user owns (mode 000, met by a process of another uid)
// is not ignored: `watch` says what is wrong with it and ends with 1 before
// a browser starts, instead of watching without the lock.
TEST(watch_command, a_lock_file_it_may_not_open_ends_the_command)
{
    test_support::TempDir home, logs;
    fs::permissions(home.path(),
        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec
            | fs::perms::group_read | fs::perms::others_read);
    const fs::path cfg = home / "cfg.json";
    test_support::write_file(cfg, "{\"watches\":[]}");
    const fs::path lock = records::history_lock_path(records::history_path(cfg));
    test_support::write_file(lock, "");
    fs::permissions(lock, fs::perms::none);

    // As root the mode would not stop the open: the program runs as nobody.
    ProgramProcess watch({ "--reuid=65534", "--regid=65534", "--clear-groups",
                             test_support::quorvel_binary(), "watch", cfg.string(), "--no-update" },
        home.path(), logs.path(), { .binary = "/usr/bin/setpriv" });
    EXPECT_EQ(watch.wait_exit(60s), 1) << watch.err();
    EXPECT_EQ(watch.err(),
        "실행 실패: 가격 이력 잠금 파일을 쓸 수 없습니다: " + lock.string()
            + ": Permission denied (os error 13)\n");
    EXPECT_EQ(watch.out(), "");
}

// A configuration in a folder the user may read but not write (root's, mode
// 755) is watched all the same: no lock file can be made there, and no
// history file either, so the loop says once that it cannot save its price
// histories there and goes on until it is stopped. Each save tries again:
// once the folder may be written, the save at the stop takes the lock and
// writes the history file.
TEST(watch_command, a_configuration_in_a_folder_it_may_not_write_is_watched)
{
    for (bool made_writable : { false, true }) {
        SCOPED_TRACE(made_writable ? "made writable while it runs" : "read-only throughout");
        test_support::TempDir home, logs;
        const auto readable = fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec
            | fs::perms::group_read | fs::perms::others_read;
        fs::permissions(home.path(), readable);
        const fs::path folder = home / "ro";
        fs::create_directory(folder);
        fs::permissions(folder, readable);
        const fs::path cfg = folder / "cfg.json";
        // No watch: nothing is rendered, so the browser's sandbox (which
        // needs what a container may not give a user) plays no part.
        test_support::write_file(cfg, "{\"watches\":[]}");
        fs::permissions(
            cfg, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // The program's own home must be writable for the user it runs as.
        const fs::path user_home = home / "user";
        fs::create_directory(user_home);
        fs::permissions(user_home, fs::perms::all);
        const fs::path lock = records::history_lock_path(records::history_path(cfg));

        // As root the mode would not stop a write: the program runs as nobody.
        ProgramProcess watch(
            { "--reuid=65534", "--regid=65534", "--clear-groups", test_support::quorvel_binary(),
                "watch", cfg.string(), "--no-update" },
            user_home, logs.path(), { .binary = "/usr/bin/setpriv" });
        ASSERT_TRUE(watch.wait_for_output("[watcher] 설정 로드: 감시 0개\n")) << watch.err();
        if (made_writable)
            fs::permissions(folder, fs::perms::all);
        EXPECT_EQ(watch.stop_within(SIGTERM, 30s), 0) << watch.err();
        EXPECT_EQ(watch.err(),
            "[watcher] 이 폴더에는 가격 이력을 저장할 수 없어 저장 없이 감시합니다: "
                + lock.string() + ": Permission denied (os error 13)\n");
        EXPECT_NE(watch.out().find("[watcher] 시작 — 설정: " + cfg.string()), std::string::npos)
            << watch.out();
        EXPECT_EQ(fs::exists(lock), made_writable);
        EXPECT_EQ(fs::exists(records::history_path(cfg)), made_writable);
    }
}

} // namespace quorvel::cli
