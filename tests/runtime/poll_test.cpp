/*
 * Tests in_quiet_hours and poll_watch, the single poll of one watch. The Poll fixture holds one
 * watch plus the config, watch states, stored histories, shared status and control flags that
 * poll_watch reads and updates. It drives them against a FakeWorld that serves queued pages and
 * supplies the hour, clock and toast sink. Each poll call queues one page, captures stdout and
 * stderr around poll_watch, and leaves its effects in states, the status snapshot and
 * world.toasts. State carries over between polls in one test, so the first successful poll is the
 * silent baseline that later polls are compared with.
 */
#include "runtime/poll.hpp"

#include "fake_services.hpp"
#include "support/list_page.hpp"
#include "support/output_redirect.hpp"

#include <gtest/gtest.h>

namespace quorvel::runtime {

using namespace runtime_test;
using test_support::OutputRedirect;

// The table shows the rule. The start hour is quiet and the end hour is not. A start above the end
// wraps past midnight, so 23 to 7 covers 23 and 6 but not 7 or 12. Equal hours give no quiet time,
// and a missing bound turns quiet hours off.
TEST(in_quiet_hours, start_inclusive_end_exclusive_and_across_midnight)
{
    struct Case {
        std::optional<std::uint8_t> start, end;
        int hour;
        bool quiet;
    };
    const Case cases[] = {
        { 23, 7, 23, true },
        { 23, 7, 6, true },
        { 23, 7, 7, false },
        { 23, 7, 12, false },
        { 9, 18, 9, true },
        { 9, 18, 17, true },
        { 9, 18, 18, false },
        { 9, 18, 8, false },
        { 5, 5, 5, false },
        { 5, std::nullopt, 5, false },
        { std::nullopt, 5, 4, false },
    };
    for (const auto& c : cases) {
        records::NotifyPolicy policy;
        policy.quiet_start_hour = c.start;
        policy.quiet_end_hour = c.end;
        // A missing bound prints as 99 in the failure text, so the failing case can be told apart.
        EXPECT_EQ(in_quiet_hours(policy, c.hour), c.quiet)
            << int(c.start.value_or(99)) << "-" << int(c.end.value_or(99)) << " at " << c.hour;
    }
}

namespace {

class Poll : public testing::Test {
protected:
    // One watch that matches any price up to 5000 and asks for new, new-lowest and sold alerts.
    // Its query marks a supported site, as the example.org case below shows by being skipped.
    Poll()
    {
        watch.id = "w1";
        watch.url = "http://127.0.0.1:9/list?x=barotem.com";
        watch.criteria.max_price = 5000;
        watch.notify_new = true;
        watch.notify_new_lowest = true;
        watch.notify_sold = true;
        // Services come from the fake world, whose hour, unix_base and toasts the tests change and
        // read.
        services = world.services();
    }

    /// Polls once with `rows` as the page; returns what went to stdout.
    std::string poll(const std::vector<Row>& rows)
    {
        // Replaces the whole page queue, so this call renders this one page.
        world.pages = { list_page(rows) };
        return poll_page();
    }
    std::string poll_page()
    {
        // The renderer is rebuilt on each call from the world's current queue and final URL. The
        // context is built from the fixture's own members, which is why states and status keep
        // what earlier polls left.
        FakeRenderer renderer(world);
        PollContext context { config, states, stored, renderer, status, *flags, services };
        // Both streams are redirected only while poll_watch runs; stderr is kept in err for the
        // tests that check the watcher's failure lines.
        OutputRedirect captured_out(stdout);
        OutputRedirect captured_err(stderr);
        poll_watch(watch, context);
        err = captured_err.restore_and_read();
        return captured_out.restore_and_read();
    }
    SharedStatus snapshot()
    {
        // Copies the whole status under its lock. The result of with_locked is dereferenced
        // unchecked, so this is only called while the status is usable, and the poisoned-status
        // test never calls it.
        return *status->with_locked([](SharedStatus& s) { return s; });
    }
    std::vector<std::string> recent_titles()
    {
        std::vector<std::string> titles;
        for (const auto& row : snapshot().recent_alerts)
            titles.push_back(row.title);
        return titles;
    }

    FakeWorld world;
    LoopServices services;
    records::Watch watch;
    records::WatcherConfig config;
    WatchStates states;
    StoredHistories stored;
    // make_shared_state returns the status and flags as a pair. Only the status is kept here; the
    // flags are made separately so a test can set quit on them.
    SharedStatusHandle status = make_shared_state().first;
    ControlFlagsHandle flags = std::make_shared<ControlFlags>();
    std::string err;
};

} // namespace

TEST_F(Poll, first_poll_is_a_silent_baseline_with_the_dearest_row_first)
{
    std::string out = poll({ { "1", 1200, "mid" }, { "2", 900, "cheap" }, { "3", 1500, "dear" } });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(world.toasts.empty());
    // One alert per listing after de-duplication, sorted by price, then reversed.
    EXPECT_EQ(recent_titles(), (std::vector<std::string> { "dear", "mid", "cheap" }));
    SharedStatus s = snapshot();
    // The text begins with the poll time. Its tail counts this poll's listings, matches, alert
    // rows and toasts: three, three, three and none here.
    EXPECT_TRUE(s.last_poll_text.ends_with(" · 매물 3 · 충족 3 · 목록 3 · 토스트 0"))
        << s.last_poll_text;
    ASSERT_TRUE(s.polling.has_value());
    EXPECT_EQ(s.polling->first, watch.url);
    const WatchState& state = states.at("w1");
    // After the baseline poll the state's baseline flag is already false and no toast time is set.
    // The history has the one point this poll added.
    EXPECT_FALSE(state.baseline);
    EXPECT_FALSE(state.last_notified.has_value());
    EXPECT_EQ(state.history.points.size(), 1u);
    // The list page was asked for in the watch's order, lowest price first.
    ASSERT_EQ(world.rendered_urls.size(), 1u);
    EXPECT_NE(world.rendered_urls[0].find("orderby=3"), std::string::npos);
}

TEST_F(Poll, alerts_are_printed_shown_and_put_first_in_reverse_order_cut_to_fifty)
{
    poll({ { "1", 1000, "base" } });
    // The first poll made the baseline. 49 old rows are then put in the status, so that this
    // poll's three new rows push the list past the limit of 50.
    ASSERT_TRUE(status->with_locked([](SharedStatus& s) {
        s.recent_alerts.clear();
        for (int i = 0; i < 49; ++i)
            s.recent_alerts.push_back(AlertRow { .title = "old" + std::to_string(i) });
    }));
    // A new match (Match), the first one gone (Sold), and a cheaper one below
    // every earlier price (AllTimeLow, its Match and NewLowest thinned out).
    std::string out = poll({ { "2", 1100, "B" }, { "3", 950, "C\x1b[31m" } });
    // Lines come in the order the alerts were raised. The escape byte in the title is printed as
    // the text \x1b, while the stored row keeps it raw.
    EXPECT_EQ(out,
        "[alert] Match 1100원 B\n"
        "[alert] Sold 1000원 base\n"
        "[alert] AllTimeLow 950원 C\\x1b[31m\n");
    ASSERT_EQ(world.toasts.size(), 3u);
    // Each toast carries its kind's title and the listing the alert is about.
    EXPECT_EQ(world.toasts[0].first.title, "조건 매물 발견");
    EXPECT_EQ(world.toasts[1].first.title, "매물 사라짐(판매 추정)");
    EXPECT_EQ(world.toasts[1].first.listing.id, "1");
    EXPECT_EQ(world.toasts[2].first.title, "▼▼ 역대 최저가");
    EXPECT_EQ(world.toasts[2].first.listing.id, "3");
    EXPECT_EQ(world.toasts[2].second, records::NotifySound::Default);
    auto titles = recent_titles();
    // Three new rows ahead of 49 old ones make 52, cut to 50: the poll's rows reversed, then old0
    // to old46, with old47 and old48 dropped.
    ASSERT_EQ(titles.size(), 50u);
    EXPECT_EQ(titles[0], "C\x1b[31m");
    EXPECT_EQ(titles[1], "base");
    EXPECT_EQ(titles[2], "B");
    EXPECT_EQ(titles[3], "old0");
    EXPECT_EQ(titles[49], "old46");
    EXPECT_TRUE(snapshot().last_poll_text.ends_with("목록 3 · 토스트 3"));
}

TEST_F(Poll, a_new_lowest_price_prints_its_kind_name_price_and_title)
{
    poll({ { "1", 1100, "first" } });
    world.unix_base += 10'000; // far outside the drop window
    // Only the new row at 1050 is below the all-time low of 1100, so it is reported as AllTimeLow.
    std::string out = poll({ { "1", 1100, "first" }, { "2", 1050, "abc" } });
    EXPECT_NE(out.find("[alert] AllTimeLow 1050원 abc\n"), std::string::npos) << out;

    // Lower than the last poll's best but not below the all-time low.
    poll({ { "4", 1200, "dear" } });
    world.unix_base += 10'000;
    // The poll of dear alone set the last poll's best to 1200, while the all-time low stays 1050.
    // 1150 lies between them, so the alert is NewLowest.
    out = poll({ { "4", 1200, "dear" }, { "5", 1150, "abc" } });
    EXPECT_NE(out.find("[alert] NewLowest 1150원 abc\n"), std::string::npos) << out;
}

TEST_F(Poll, quiet_hours_keep_alerts_as_rows_only)
{
    config.policy.quiet_start_hour = 23;
    config.policy.quiet_end_hour = 7;
    poll({ { "1", 1000, "a" } });
    world.hour = 6;
    // Hour 6 falls inside 23 to 7, so b is neither printed nor toasted, and no toast time is
    // stored.
    EXPECT_EQ(poll({ { "1", 1000, "a" }, { "2", 1100, "b" } }), "");
    EXPECT_TRUE(world.toasts.empty());
    EXPECT_EQ(recent_titles().front(), "b");
    EXPECT_FALSE(states.at("w1").last_notified.has_value());
    // Hour 7 is the exclusive end, so quiet time is over. b, already seen at hour 6, is not
    // announced again; only c is.
    world.hour = 7;
    EXPECT_EQ(poll({ { "1", 1000, "a" }, { "2", 1100, "b" }, { "3", 1200, "c" } }),
        "[alert] Match 1200원 c\n");
}

TEST_F(Poll, the_minimum_interval_lets_one_toast_through_per_interval)
{
    config.policy.min_interval_secs = 600;
    poll({ { "1", 1000, "a" } });
    // With a 600 second minimum, one poll's two matches give one toast for b, and c is kept only
    // as a row. The three rows are the baseline's a plus b and c.
    EXPECT_EQ(poll({ { "1", 1000, "a" }, { "2", 1100, "b" }, { "3", 1200, "c" } }),
        "[alert] Match 1100원 b\n");
    EXPECT_EQ(recent_titles().size(), 3u);
    // The stored toast time is the fake clock's current second, and the interval is counted from
    // it.
    const std::int64_t toast_time = world.unix_now();
    EXPECT_EQ(states.at("w1").last_notified, toast_time);

    // 300 seconds after the toast is still inside the interval, so d is silent.
    world.unix_base += 300;
    EXPECT_EQ(
        poll({ { "1", 1000, "a" }, { "2", 1100, "b" }, { "3", 1200, "c" }, { "4", 1300, "d" } }),
        "");
    // 660 seconds after the toast the interval has passed: e gets the one toast and f is held,
    // giving two toasts in all.
    world.unix_base += 360;
    EXPECT_EQ(poll({ { "1", 1000, "a" }, { "2", 1100, "b" }, { "3", 1200, "c" }, { "4", 1300, "d" },
                  { "5", 1400, "e" }, { "6", 1500, "f" } }),
        "[alert] Match 1400원 e\n");
    EXPECT_EQ(world.toasts.size(), 2u);
}

TEST_F(Poll, a_failed_render_reports_and_leaves_the_baseline_pending)
{
    // A failed entry in the page queue makes the render fail.
    world.pages = { Result<std::string>(fail("헤드리스 렌더 실패: x / y")) };
    EXPECT_EQ(poll_page(), "");
    EXPECT_EQ(err, "[watcher] 렌더 실패(w1): 헤드리스 렌더 실패: x / y\n");
    // The status text is the fake clock's time followed by the failure.
    EXPECT_EQ(snapshot().last_poll_text, "12:00:00 · 렌더 실패: 헤드리스 렌더 실패: x / y");
    EXPECT_TRUE(snapshot().recent_alerts.empty());
    // No state was made, so the watch's baseline is still to come, as the next poll shows.
    EXPECT_FALSE(states.contains("w1"));

    poll({ { "1", 1000, "a" } });
    EXPECT_TRUE(world.toasts.empty()) << "the next successful poll is still the baseline";
}

// Pages the server gives instead of the list: they tell nothing of the
// market, so the watch's memory, baseline and history stay as they were and
// the next page with rows is compared with the last one before them.
TEST_F(Poll, a_page_that_is_not_the_watchs_list_page_changes_nothing)
{
    // A goods row with a name but no price element; pages holding only such rows fail as pages
    // without listing rows.
    const std::string row_without_price
        = "<a class=\"newlists_goods_content\" id=\"9\"><p class=\"product_name\">공지</p></a>";
    struct Case {
        const char* name;
        std::string html;
        std::string final_url;
        std::string step;
        std::string message;
    };
    // final_url is where the render ended. A URL other than the watch's list page fails at the
    // render step even when the page has rows, while pages without rows fail at parsing.
    const Case cases[] = {
        { "a login page after a redirect", list_page({ { "1", 1000, "a" } }),
            "http://127.0.0.1:9/login?next=/list", "렌더 실패",
            "목록 페이지가 아님: http://127.0.0.1:9/login?next=/list" },
        { "another page of the site with rows", list_page({ { "7", 50, "featured" } }),
            "http://127.0.0.1:9/featured?x=barotem.com", "렌더 실패",
            "목록 페이지가 아님: http://127.0.0.1:9/featured?x=barotem.com" },
        { "a notice without rows", list_page({}), "", "파싱 실패", "매물 행이 없는 페이지" },
        { "rows without a readable price", list_page({}) + row_without_price, "", "파싱 실패",
            "매물 행이 없는 페이지" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = "[watcher] " + c.step + "(w1): " + c.message + "\n";
        // Each case starts from no watch state and a fresh status, so its counts do not mix with
        // the previous case.
        states.clear();
        status = make_shared_state().first;
        // A failed first poll leaves the baseline pending.
        world.final_url = c.final_url;
        world.pages = { c.html };
        EXPECT_EQ(poll_page(), "");
        EXPECT_EQ(err, line);
        EXPECT_FALSE(states.contains("w1"));

        // An empty final URL lets the next pages count as the watch's list page.
        world.final_url.clear();
        poll({ { "1", 1000, "a" }, { "2", 1100, "b" } });
        // Copy taken before the bad page, to show that the bad page leaves history and memory
        // unchanged.
        const WatchState before = states.at("w1");
        world.final_url = c.final_url;
        world.pages = { c.html };
        EXPECT_EQ(poll_page(), "");
        EXPECT_EQ(err, line);
        EXPECT_TRUE(snapshot().last_poll_text.ends_with(" · " + c.step + ": " + c.message))
            << snapshot().last_poll_text;
        EXPECT_EQ(states.at("w1").history, before.history);
        EXPECT_TRUE(states.at("w1").memory == before.memory);
        EXPECT_EQ(recent_titles().size(), 2u) << "only the baseline's rows";

        // The next page with rows is compared with the last one before.
        world.final_url.clear();
        // Rows identical to the baseline give no alert; dropping a then gives Sold, so the bad
        // page left no gap in the comparison.
        EXPECT_EQ(poll({ { "1", 1000, "a" }, { "2", 1100, "b" } }), "");
        EXPECT_EQ(poll({ { "2", 1100, "b" } }), "[alert] Sold 1000원 a\n");
        // The world is shared across cases, so its toasts are emptied before the next one.
        world.toasts.clear();
    }
}

TEST_F(Poll, a_render_ended_by_quit_prints_and_records_nothing)
{
    world.pages = { Result<std::string>(fail("렌더 중단")) };
    // With quit set, a render failure is taken as the stop itself: no stderr line, no status text
    // and no state.
    flags->quit = true;
    EXPECT_EQ(poll_page(), "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(snapshot().last_poll_text, "");
    EXPECT_FALSE(states.contains("w1"));
}

TEST_F(Poll, an_unsupported_site_is_skipped_with_its_line)
{
    // example.org in the query names no supported site, so the watch is skipped before any render.
    // polling is set even so.
    watch.url = "http://127.0.0.1:9/list?x=example.org";
    EXPECT_EQ(poll({ { "1", 1000, "a" } }), "");
    EXPECT_EQ(
        err, "[watcher] 지원하지 않는 사이트, 건너뜀: http://127.0.0.1:9/list?x=example.org\n");
    EXPECT_TRUE(world.rendered_urls.empty());
    EXPECT_EQ(snapshot().last_poll_text, "");
    EXPECT_TRUE(snapshot().polling.has_value());
    EXPECT_TRUE(states.empty());
}

TEST_F(Poll, a_poisoned_status_skips_the_writes_but_not_the_alerts)
{
    poll({ { "1", 1000, "a" } });
    // A holder that throws leaves the status poisoned. The exception comes out of with_locked and
    // is swallowed here.
    try {
        (void)status->with_locked([](SharedStatus&) { throw std::runtime_error("holder fails"); });
    } catch (const std::runtime_error&) { }
    // Status writes are skipped, yet the alert is still printed and toasted.
    EXPECT_EQ(poll({ { "1", 1000, "a" }, { "2", 1100, "b" } }), "[alert] Match 1100원 b\n");
    EXPECT_EQ(world.toasts.size(), 1u);
}

} // namespace quorvel::runtime
