// The window's shared records and the query reader.

#include "app/document/url_query.hpp"
#include "app/document/watch_form_state.hpp"
#include "app/panels/status_snapshot.hpp"

#include <gtest/gtest.h>

namespace quorvel::app {

// Each case traces one rule of the reader: a second "?" ends the query, so "?a=1?x=2" gives "1"
// for a and nothing for x; keys match case-sensitively; values come back undecoded ("a%20b"); only
// the first "=" splits a pair ("v=w"); and empty or "="-less entries are skipped in favour of a
// later non-empty one.
TEST(query_param, reads_the_first_non_empty_value_of_the_first_query)
{
    struct Case {
        const char* url;
        const char* key;
        // std::nullopt means the query holds no non-empty value for the key.
        std::optional<std::string> want;
    };
    const Case cases[] = {
        { "http://h/list?x=1&x=2", "x", "1" },
        { "http://h/list?x=&x=2", "x", "2" },
        { "http://h/list?y&y=3", "y", "3" },
        { "http://h/list?y", "y", std::nullopt },
        { "http://h/list?a=1?x=2", "x", std::nullopt },
        { "http://h/list?a=1?x=2", "a", "1" },
        { "http://h/list", "x", std::nullopt },
        { "http://h/list?X=1", "x", std::nullopt },
        { "http://h/list?x=a%20b&z=", "x", "a%20b" },
        { "http://h/list?z=", "z", std::nullopt },
        { "http://h/list?k=v=w", "k", "v=w" },
        { "http://h/list?y&y=", "y", std::nullopt },
        { "http://h/list?x=%20=", "x", "%20=" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(document::query_param(c.url, c.key), c.want) << c.url << " key " << c.key;
}

TEST(window_records, new_form_and_empty_snapshot_hold_their_initial_values)
{
    document::WatchForm form;
    EXPECT_TRUE(form.notify_new);
    EXPECT_TRUE(form.notify_new_lowest);
    EXPECT_FALSE(form.notify_sold);
    EXPECT_FALSE(form.buy_side);
    EXPECT_EQ(form.quantity_op, records::CmpOp::Gte);
    EXPECT_FALSE(form.url_changed_at.has_value());

    panels::StatusSnapshot snapshot;
    EXPECT_EQ(snapshot.font_size, records::FontSize::Normal);
    EXPECT_EQ(snapshot.sound, records::NotifySound::Default);
    EXPECT_FALSE(snapshot.running);
    EXPECT_TRUE(snapshot.watch_rows.empty());
    EXPECT_TRUE(snapshot.recent_alerts.empty());
}

TEST(exchange_options_except_sell_next, skips_only_the_group_keyed_sell)
{
    document::WatchForm form;
    // Keys differing only in case or a trailing space show that "sell" is matched exactly, byte
    // for byte.
    form.option_groups = {
        { "server", "서버", {} },
        { "sell", "판매", {} },
        { "Sell", "대문자", {} },
        { "sell ", "공백", {} },
    };
    auto groups = document::exchange_options_except_sell_next(form);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].key, "server");
    EXPECT_EQ(groups[1].key, "Sell");
    EXPECT_EQ(groups[2].key, "sell ");
    // The form still holds all four groups, so the function returns a filtered copy and leaves its
    // argument unchanged.
    EXPECT_EQ(form.option_groups.size(), 4u);
}

} // namespace quorvel::app
