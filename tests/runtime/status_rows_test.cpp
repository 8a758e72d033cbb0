/*
 * Tests the helpers that fill the shared status: make_shared_state's empty defaults, alert_row,
 * build_watch_rows and prepend_recent_alerts. alert_row turns an engine::Alert and a time text
 * into a display row. prepend_recent_alerts puts one poll's rows ahead of the kept ones, within
 * kRecentAlertLimit. Each test is a table or a direct call on plain values, with no shared state.
 */
#include "runtime/status_rows.hpp"

#include "records/sample_config.hpp"

#include <gtest/gtest.h>

namespace quorvel::runtime {

TEST(shared_state, starts_empty_with_default_sound_and_size)
{
    auto [status, flags] = make_shared_state();
    // Every text and list starts empty and nothing is running or pending. Font size and sound
    // start at their defaults, and all four control flags are down.
    ASSERT_TRUE(status->with_locked([](SharedStatus& s) {
        EXPECT_TRUE(s.config_path_text.empty());
        EXPECT_TRUE(s.watch_rows.empty());
        EXPECT_TRUE(s.status_text.empty());
        EXPECT_TRUE(s.last_poll_text.empty());
        EXPECT_TRUE(s.recent_alerts.empty());
        EXPECT_FALSE(s.polling.has_value());
        EXPECT_FALSE(s.update.has_value());
        EXPECT_FALSE(s.running);
        EXPECT_EQ(s.font_size, records::FontSize::Normal);
        EXPECT_EQ(s.sound, records::NotifySound::Default);
    }));
    EXPECT_FALSE(flags->quit || flags->paused || flags->config_changed || flags->check_now);
}

TEST(alert_row, quantity_text_follows_the_first_rule_that_applies)
{
    struct Case {
        std::optional<std::int64_t> min, max;
        const char* text;
    };
    // The first rule that applies wins. Two different bounds give a min~max range, equal bounds a
    // single number, one bound that bound alone, and no bounds a dash.
    const Case cases[] = {
        { 10, 50, "10~50만" },
        { 10, 10, "10만" },
        { 10, std::nullopt, "10만" },
        { std::nullopt, 30, "30만" },
        { std::nullopt, std::nullopt, "-" },
    };
    for (const auto& c : cases) {
        Listing l;
        l.quantity_min = c.min;
        l.quantity_max = c.max;
        // Only the listing's quantities vary here; the watch name and kind stay fixed.
        EXPECT_EQ(alert_row(engine::Alert { l, "w", engine::AlertKind::Match }, "t").quantity_text,
            c.text);
    }
}

TEST(alert_row, labels_and_price_flag_per_kind)
{
    struct Case {
        engine::AlertKind kind;
        const char* label;
        bool price_alert;
    };
    // Price-movement kinds set is_price_alert; Match and Sold do not.
    const Case cases[] = {
        { engine::AlertKind::Match, "조건충족", false },
        { engine::AlertKind::NewLowest, "최저가", true },
        { engine::AlertKind::AllTimeLow, "역대최저", true },
        { engine::AlertKind::PriceDrop, "급락", true },
        { engine::AlertKind::NewHighest, "최고가", true },
        { engine::AlertKind::AllTimeHigh, "역대최고", true },
        { engine::AlertKind::PriceJump, "급등", true },
        { engine::AlertKind::Sold, "판매됨", false },
    };
    for (const auto& c : cases) {
        AlertRow row = alert_row(engine::Alert { Listing {}, "w", c.kind }, "t");
        EXPECT_EQ(row.kind_label, c.label);
        EXPECT_EQ(row.is_price_alert, c.price_alert) << c.label;
    }
}

TEST(alert_row, copies_the_listing_and_writes_the_price_without_grouping)
{
    Listing l;
    l.unit_price = 1050;
    l.title = "abc";
    l.extra = "즉시";
    l.url = "http://127.0.0.1/p/1";
    // The time text is copied as given, not formatted from a clock.
    AlertRow row = alert_row(engine::Alert { l, "w", engine::AlertKind::NewLowest }, "09:05:07");
    EXPECT_EQ(row.time_text, "09:05:07");
    EXPECT_EQ(row.price_text, "1050원");
    EXPECT_EQ(row.title, "abc");
    EXPECT_EQ(row.extra, "즉시");
    EXPECT_EQ(row.url, "http://127.0.0.1/p/1");
    // 12345678 stays one run of digits with no separators.
    l.unit_price = 12345678;
    EXPECT_EQ(alert_row(engine::Alert { l, "w", engine::AlertKind::Match }, "t").price_text,
        "12345678원");
}

TEST(build_watch_rows, one_row_per_watch_in_configuration_order)
{
    records::Watch base = records::sample_config().watches.at(0);
    std::vector<records::Watch> watches;
    // Ids out of alphabetical order show that rows follow the given order rather than being
    // sorted.
    for (const char* id : { "zeta", "alpha", "mid" }) {
        records::Watch w = base;
        w.id = id;
        w.url = std::string("http://127.0.0.1/list?x=barotem.com&id=") + id;
        // Names are cleared, so only the one set below is present.
        w.name.reset();
        watches.push_back(w);
    }
    // A row's name is the watch's optional name as it is, and absent when the watch has none.
    watches[1].name = "이름";
    auto rows = build_watch_rows(watches);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].id, watches[i].id);
        EXPECT_EQ(rows[i].url, watches[i].url);
        EXPECT_EQ(rows[i].summary, records::watch_summary(watches[i]));
    }
    EXPECT_EQ(rows[1].name, "이름");
    EXPECT_FALSE(rows[0].name.has_value());
}

TEST(prepend_recent_alerts, puts_the_poll_newest_first_ahead_of_the_kept_rows)
{
    // Rows named "o1".."oN" (newest first, as the status keeps them) and a
    // poll's rows "n1".."nM" in the order they were raised.
    auto rows = [](const char* prefix, std::size_t count) {
        std::vector<AlertRow> made(count);
        for (std::size_t i = 0; i < count; ++i)
            made[i].title = prefix + std::to_string(i + 1);
        return made;
    };
    auto titles = [](const std::vector<AlertRow>& list) {
        std::vector<std::string> out;
        for (const auto& row : list)
            out.push_back(row.title);
        return out;
    };
    struct Case {
        std::size_t old_rows, poll_rows;
        std::vector<std::string> first, last;
        std::size_t size;
    };
    // The limit is 50, as the full-list case shows: 50 kept plus 2 new leaves o48 last, with o49
    // and o50 dropped.
    const std::size_t limit = kRecentAlertLimit;
    // Traces: 2 kept and 3 new give n3 n2 n1 o1 o2. 5 kept and 60 new keep n60 down to n11, the
    // newest 50, and drop every kept row. 3 kept and 50 new leave room for none of the old.
    const Case cases[] = {
        { 2, 0, { "o1", "o2" }, { "o2" }, 2 },
        { 0, 0, {}, {}, 0 },
        { 2, 3, { "n3", "n2", "n1", "o1", "o2" }, { "o2" }, 5 },
        // A full list drops its oldest rows for the new ones.
        { limit, 2, { "n2", "n1", "o1" }, { "o48" }, limit },
        // A poll of more rows than the limit keeps its newest only.
        { 5, limit + 10, { "n60", "n59" }, { "n11" }, limit },
        { 3, limit, { "n50" }, { "n1" }, limit },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.old_rows << " kept, " << c.poll_rows << " new");
        // Kept rows are passed newest first and poll rows in the order raised, the same way the
        // status holds them.
        auto result = titles(prepend_recent_alerts(rows("o", c.old_rows), rows("n", c.poll_rows)));
        ASSERT_EQ(result.size(), c.size);
        for (std::size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(result[i], c.first[i]);
        for (std::size_t i = 0; i < c.last.size(); ++i)
            EXPECT_EQ(result[result.size() - c.last.size() + i], c.last[i]);
    }
}

} // namespace quorvel::runtime
