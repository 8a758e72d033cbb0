// The built program's `watch` end to end in a desktop session of its own: a
// list page on 127.0.0.1 whose rows change between polls, rendered by the
// real headless browser, alerts on the console and as notifications that
// reach a real notification daemon (dunst), and a stop by SIGTERM.

#include "records/config.hpp"
#include "records/price_history.hpp"
#include "support/browser_fixture.hpp"
#include "support/desktop_daemons.hpp"
#include "support/program_process.hpp"
#include "support/saved_histories.hpp"
#include "support/wait_until.hpp"
#include "support/watch_builder.hpp"
#include "support/watched_page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvel::cli {

using namespace fetch_test;
using namespace runtime_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::WatchBuilder;
using testing::HasSubstr;

class desktop_watch_command : public BrowserTest { };

TEST_F(desktop_watch_command,
    alerts_follow_the_page_reach_the_daemon_and_sigterm_leaves_nothing_behind)
{
    test_support::TempDir home, logs;
    const records::Watch w = WatchBuilder("e2e", server.url("/list?x=barotem.com"))
                                 .max_price(5000)
                                 .notify_new_lowest()
                                 .notify_sold();
    const fs::path cfg = write_one_watch_config(home.path(), w);
    const std::string target = list_target(w);
    server.route_sequence("GET", target,
        {
            page({ { "A", 1000, "first" }, { "B", 1200, "second" } }),
            page({ { "B", 1200, "second" }, { "D", 1100, "newcomer" } }),
            page({ { "B", 1200, "second" }, { "D", 1100, "newcomer" }, { "E", 1050, "cheaper" } }),
        });

    // Inside the test, so that they end before the fixture looks for
    // processes left behind.
    test_support::NotificationDaemon daemon;
    test_support::BusMonitor monitor;
    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    ASSERT_TRUE(watch.wait_for_output("[alert] NewLowest 1050원 cheaper\n"));
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            return test_support::saved_histories(records::history_path(cfg))["e2e"].points.size()
                >= 3;
        },
        60s, "three points in the price history"));
    EXPECT_EQ(watch.stop(SIGTERM), 0);

    const std::string out = watch.out();
    EXPECT_NE(out.find("[watcher] 시작 — 설정: " + cfg.string()), std::string::npos) << out;
    // The first poll is silent; the second reports the newcomer and the gone listing.
    auto match = out.find("[alert] Match 1100원 newcomer\n");
    auto sold = out.find("[alert] Sold 1000원 first\n");
    auto lowest = out.find("[alert] NewLowest 1050원 cheaper\n");
    EXPECT_NE(match, std::string::npos) << out;
    EXPECT_NE(sold, std::string::npos) << out;
    EXPECT_LT(match, lowest);
    EXPECT_LT(sold, lowest);
    EXPECT_EQ(out.find("second"), std::string::npos)
        << "a listing seen at the baseline was reported";
    EXPECT_EQ(watch.err(), "");
    // Each shown alert reached the notification daemon; the baseline's did not.
    EXPECT_TRUE(test_support::eventually(
        [&] { return monitor.text().find("cheaper") != std::string::npos; }));
    const std::string bus = monitor.text();
    EXPECT_THAT(bus, HasSubstr("newcomer"));
    EXPECT_THAT(bus, HasSubstr("first"));
    EXPECT_THAT(bus, testing::Not(HasSubstr("second")));

    records::PriceHistories saved = test_support::saved_histories(records::history_path(cfg));
    ASSERT_GE(saved["e2e"].points.size(), 3u);
    EXPECT_EQ(saved["e2e"].points[0].min_price, 1000);
    EXPECT_EQ(saved["e2e"].points[1].min_price, 1100);
    EXPECT_EQ(saved["e2e"].points[2].min_price, 1050);
    EXPECT_EQ(saved["e2e"].all_time_low, 1000);

    // No browser, profile or singleton folder left in the temporary folder.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp())) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with("qvtest-")) // the test's own home and logs
            left.push_back(name);
    }
    EXPECT_TRUE(left.empty()) << left.front();
}

// A notification service that owns the bus name and never answers: every
// alert fails within the senders' limits, polls go on, and SIGTERM ends the
// watch at once instead of after the pending bus calls.
TEST_F(desktop_watch_command, a_silent_notification_service_holds_up_neither_polls_nor_the_stop)
{
    test_support::TempDir home, logs;
    const records::Watch w = WatchBuilder("silent", server.url("/list?x=barotem.com"))
                                 .max_price(5000)
                                 .notify_new(false)
                                 .notify_new_lowest();
    const fs::path cfg = write_one_watch_config(home.path(), w);
    const std::string target = list_target(w);
    // Each poll brings a cheaper listing, so each one after the baseline
    // raises an alert.
    std::vector<fetch_test::Response> pages;
    std::vector<Row> rows { { "A", 1000, "first" } };
    for (int i = 1; i <= 8; ++i) {
        pages.push_back(page(rows));
        rows.push_back({ fmt::format("N{}", i), 1000 - 50 * i, fmt::format("cheaper{}", i) });
    }
    server.route_sequence("GET", target, pages);

    test_support::SilentNotificationService silent;
    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    // Polls go on while every alert fails: three history points after two
    // failed deliveries (each one at most the senders' 6 s).
    auto points = [&] {
        return test_support::saved_histories(records::history_path(cfg))["silent"].points.size();
    };
    ASSERT_TRUE(
        test_support::wait_until([&] { return points() >= 3; }, 120s, "three history points"))
        << watch.out() << watch.err();
    EXPECT_THAT(watch.err(), HasSubstr("[notify] 토스트 실패: "));

    // Stopped while a delivery may be under way: the exit is waited for with
    // a generous bound, and the figure reported.
    auto stopped_at = std::chrono::steady_clock::now();
    auto code = watch.stop_within(SIGTERM, 10s);
    double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped_at).count();
    std::printf("watch ended %.2f s after SIGTERM\n", seconds);
    RecordProperty("sigterm_to_exit_seconds", fmt::format("{:.2f}", seconds));
    ASSERT_TRUE(code.has_value()) << "watch still running 10 s after SIGTERM";
    EXPECT_EQ(*code, 0);
    EXPECT_THAT(watch.out(), HasSubstr("[alert] AllTimeLow 950원 cheaper1\n"));
    EXPECT_GE(silent.calls_held(), 1u);
    EXPECT_GE(
        test_support::saved_histories(records::history_path(cfg))["silent"].points.size(), 3u);
}

// Twenty new listings in one poll while the notification service owns its
// name and never answers: the alert lines come out together, the next poll
// comes on time, the outage is one line, and SIGTERM ends the watch.
// Delivering each alert on the loop cost it both senders' time limits (6 s)
// before the next line, and the next poll came two minutes late.
TEST_F(
    desktop_watch_command, twenty_alerts_to_a_silent_service_are_printed_together_and_polls_go_on)
{
    test_support::TempDir home, logs;
    const records::Watch w
        = WatchBuilder("twenty", server.url("/list?x=barotem.com")).max_price(5000);
    const fs::path cfg = write_one_watch_config(home.path(), w);
    const std::string target = list_target(w);
    std::vector<Row> rows { { "A", 1000, "first" } };
    std::vector<fetch_test::Response> pages { page(rows) };
    for (int i = 1; i <= 20; ++i)
        rows.push_back({ fmt::format("N{}", i), 1000 + 10 * i, fmt::format("new{}", i) });
    pages.push_back(page(rows));
    server.route_sequence("GET", target, pages);
    auto page_requests = [&] {
        std::size_t n = 0;
        for (const std::string& r : server.requests())
            n += r == "GET " + target;
        return n;
    };
    auto alert_lines = [&] {
        const std::string out = test_support::read_file(logs.path() / "out.txt");
        std::size_t n = 0;
        for (auto at = out.find("[alert] Match "); at != std::string::npos;
             at = out.find("[alert] Match ", at + 1))
            ++n;
        return n;
    };

    test_support::SilentNotificationService silent;
    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    // The output file is read at every look of the wait, and the moments
    // the first and the twentieth alert line appeared are kept.
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> first_line, twentieth_line;
    std::size_t requests_at_first_line = 0;
    (void)test_support::wait_until(
        [&] {
            std::size_t lines = alert_lines();
            if (lines >= 1 && !first_line) {
                first_line = Clock::now();
                requests_at_first_line = page_requests();
            }
            if (lines >= 20)
                twentieth_line = Clock::now();
            return twentieth_line.has_value();
        },
        180s, "twenty alert lines");
    ASSERT_TRUE(first_line) << watch.out() << watch.err();
    ASSERT_TRUE(twentieth_line) << watch.out() << watch.err();
    const double lines_apart = std::chrono::duration<double>(*twentieth_line - *first_line).count();
    // The next poll: the page is asked for once more after the wait of 3 s.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return page_requests() > requests_at_first_line; }, 60s, "the next poll"));
    const double next_poll_after
        = std::chrono::duration<double>(Clock::now() - *first_line).count();
    // The first delivery runs out of both senders' time; the rest are only
    // printed, and the outage is reported once.
    EXPECT_TRUE(test_support::wait_until(
        [&] { return watch.err().find("[notify] 토스트 실패: ") != std::string::npos; }, 60s,
        "the failure line"));

    const auto stopped_at = Clock::now();
    auto code = watch.stop_within(SIGTERM, 10s);
    const double stop_seconds = std::chrono::duration<double>(Clock::now() - stopped_at).count();
    std::printf("twenty alert lines within %.2f s, next poll %.2f s after the first, exit %.2f s "
                "after SIGTERM\n",
        lines_apart, next_poll_after, stop_seconds);
    RecordProperty("alert_lines_apart_seconds", fmt::format("{:.2f}", lines_apart));
    RecordProperty("next_poll_after_seconds", fmt::format("{:.2f}", next_poll_after));
    RecordProperty("sigterm_to_exit_seconds", fmt::format("{:.2f}", stop_seconds));

    // Generous bounds that still tell the two apart: one held delivery
    // alone takes 3 s before the old loop printed its next line.
    EXPECT_LT(lines_apart, 2.5);
    EXPECT_LT(next_poll_after, 30.0);
    ASSERT_TRUE(code.has_value()) << "watch still running 10 s after SIGTERM";
    EXPECT_EQ(*code, 0);
    const std::string err = watch.err();
    EXPECT_THAT(err, testing::StartsWith("[notify] 토스트 실패: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_GE(silent.calls_held(), 1u);
}

// `watch` with standard output on a pipe whose reader has gone: the alert
// lines cannot be written, yet the loop goes on. Its notifications still
// reach the daemon, its histories are still saved, standard error says once
// that standard output is closed, and SIGTERM ends it with exit 0.
TEST_F(desktop_watch_command, a_closed_standard_output_loses_no_alert_and_no_history)
{
    test_support::TempDir home, logs;
    const records::Watch w
        = WatchBuilder("pipe", server.url("/list?x=barotem.com")).max_price(5000);
    const fs::path cfg = write_one_watch_config(home.path(), w);
    server.route_sequence("GET", list_target(w),
        {
            page({ { "A", 1000, "first" } }),
            page({ { "A", 1000, "first" }, { "B", 900, "unprinted" } }),
            page({ { "A", 1000, "first" }, { "B", 900, "unprinted" }, { "C", 800, "later" } }),
        });

    test_support::NotificationDaemon daemon;
    test_support::BusMonitor monitor;
    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path(),
        { .stdout_pipe = true });
    ASSERT_TRUE(watch.read_out_until("[watcher] 설정 로드: 감시 1개\n", 60s)) << watch.piped();
    watch.close_out();

    ASSERT_TRUE(test_support::wait_until(
        [&] {
            return test_support::saved_histories(records::history_path(cfg))["pipe"].points.size()
                >= 3;
        },
        90s, "three saved passes"))
        << watch.err();
    EXPECT_TRUE(test_support::eventually(
        [&] { return monitor.text().find("later") != std::string::npos; }));
    EXPECT_THAT(monitor.text(), HasSubstr("unprinted"));
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.wait_exit(30s), 0) << watch.err();

    EXPECT_EQ(watch.err(),
        "[watcher] 표준 출력이 닫혔습니다(Broken pipe) — 콘솔 출력 없이 감시를 계속합니다\n");
    records::PriceHistories saved = test_support::saved_histories(records::history_path(cfg));
    ASSERT_GE(saved["pipe"].points.size(), 3u);
    EXPECT_EQ(saved["pipe"].points[1].min_price, 900);
    EXPECT_EQ(saved["pipe"].points[2].min_price, 800);
    // The fixture then finds no browser process and no profile folder.
}

} // namespace quorvel::cli
