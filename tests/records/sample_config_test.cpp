/*
 * Checks that sample_config builds a fresh configuration on each call. It must equal a default
 * WatcherConfig apart from its single watch, whose name, URL, price criterion and alert flags are
 * fixed. It also checks that watch_summary turns a watch's criteria and alert flags into one line
 * of text, covering price bounds, quantity comparisons, keyword lists, the online-only flag and
 * the alert labels.
 */
#include "records/sample_config.hpp"

#include <gtest/gtest.h>

namespace quorvel::records {

TEST(sample_config, one_watch_on_the_marketplace_and_every_default)
{
    WatcherConfig a = sample_config();
    WatcherConfig b = sample_config();
    EXPECT_EQ(a, b);
    // Changing one result leaves the other unchanged, so the two calls share no watch data.
    a.watches[0].id = "changed";
    EXPECT_EQ(b.watches[0].id, "barotem-aden-1");

    WatcherConfig defaults;
    // With only the watches copied over, the sample equals a default config, so every other
    // setting keeps its default.
    defaults.watches = b.watches;
    EXPECT_EQ(b, defaults);
    const Watch& w = b.watches[0];
    EXPECT_EQ(w.name, "바로템 아데나 예시");
    EXPECT_EQ(w.url, "https://www.barotem.com/product/lists/2382r902?page=1&sell=sell&opt1=25273");
    EXPECT_EQ(w.criteria, (MatchCriteria { .max_price = 1050 }));
    EXPECT_TRUE(w.notify_new && w.notify_new_lowest && !w.notify_sold);
}

TEST(watch_summary, criteria_and_alert_labels)
{
    // Each case starts from a Watch with only an id and URL and notify_new off, then applies its
    // own change.
    auto watch = [](auto change) {
        Watch w { .id = "a", .url = "u", .notify_new = false };
        change(w);
        return w;
    };
    struct Case {
        Watch watch;
        const char* summary;
    } cases[] = {
        { sample_config().watches[0], "≤1050원  →  알림: 신규/최저가" },
        { watch([](Watch&) {}), "조건 없음(전체)  →  알림: 없음" },
        { watch([](Watch& w) {
              // With the High direction, the price bound and the notify_new_lowest alert are
              // labelled differently than under the sample's default direction.
              w.direction = WatchDirection::High;
              w.criteria.min_price = 900;
              w.criteria.quantity = { CmpOp::Gte, 100 };
              w.notify_new_lowest = true;
          }),
            "≥900원 · 수량 이상 100만  →  알림: 최고가" },
        { watch([](Watch& w) {
              w.criteria.max_price = -5;
              w.criteria.quantity = { CmpOp::Lte, 3 };
              w.criteria.include_keywords = { "검", "활" };
              // Empty keywords stay in the lists and print as nothing between the commas.
              w.criteria.exclude_keywords = { "", "x" };
              w.criteria.online_only = true;
              w.notify_new = w.notify_new_lowest = w.notify_sold = true;
          }),
            "≤-5원 · 수량 이하 3만 · 포함[검,활] · 제외[,x] · 온라인만  →  알림: 신규/최저가/판매됨" },
        { watch([](Watch& w) { w.criteria.include_keywords = { "" }; w.criteria.quantity = { CmpOp::Eq, 1 }; }),
            "수량 동일 1만 · 포함[]  →  알림: 없음" },
        { watch([](Watch& w) {
              // Excluded sellers and require_all_keywords do not appear in the summary: the
              // criteria part matches that of the unchanged watch.
              w.criteria.exclude_sellers = { "s" };
              w.criteria.require_all_keywords = true;
              w.notify_sold = true;
          }),
            "조건 없음(전체)  →  알림: 판매됨" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(watch_summary(c.watch), c.summary);
}

} // namespace quorvel::records
