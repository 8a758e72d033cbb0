// The built program's `watch` end to end in a desktop session of its own: a
// list page on 127.0.0.1 whose rows change between polls, rendered by the
// real headless browser, alerts on the console and as notifications that
// reach a real notification daemon (dunst), and a stop by SIGTERM.

#include "adapters/registry.hpp"
#include "adapters/list_url.hpp"
#include "../fetch/browser_fixture.hpp"
#include "../integration/desktop_daemons.hpp"
#include "adapter.hpp"
#include "records/config.hpp"
#include "records/price_history.hpp"
#include "watch_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace fetch_test;
using namespace runtime_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::HasSubstr;

class desktop_watch_command : public BrowserTest { };

TEST_F(desktop_watch_command,
    alerts_follow_the_page_reach_the_daemon_and_sigterm_leaves_nothing_behind)
{
    test_support::TempDir home, logs;
    Watch w;
    w.id = "e2e";
    w.url = server.url("/list?x=barotem.com");
    w.criteria.max_price = 5000;
    w.notify_new = true;
    w.notify_new_lowest = true;
    w.notify_sold = true;
    WatcherConfig config;
    config.watches.push_back(w);
    config.poll_min_secs = 3;
    config.poll_max_secs = 3;
    const fs::path cfg = home / "cfg.json";
    test_support::write_file(cfg, config.serialize());
    std::string list_url = adapter_for_url(w.url)->build_list_url(w.url, list_sort_for(w));
    std::string target = list_url.substr(list_url.find('/', 7));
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
    WatchProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    ASSERT_TRUE(watch.wait_for_output("[alert] NewLowest 1050원 cheaper\n"));
    ASSERT_TRUE(test_support::wait_until(
        [&] { return read_price_history_file(history_path(cfg))["e2e"].points.size() >= 3; }, 60s,
        "three points in the price history"));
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

    PriceHistories saved = read_price_history_file(history_path(cfg));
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
