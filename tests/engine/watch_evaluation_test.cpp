// evaluate_watch over sequences of polls, and dedupe_alerts.

#include "engine/watch_evaluation.hpp"

#include "engine/criteria_matching.hpp"
#include "engine/price_events.hpp"
#include "listing_builder.hpp"
#include "support/watch_builder.hpp"

#include <gtest/gtest.h>

namespace quorvel::engine {

using test_support::listing;

namespace {

// An alert as "<kind> <id> <price>", so a sequence's expectations read as text.
std::string describe(const Alert& alert)
{
    // The kind's name, the listing id and its unit price, separated by spaces, such as "Match a
    // 1000".
    return fmt::format(
        "{} {} {}", alert_kind_name(alert.kind), alert.listing.id, alert.listing.unit_price);
}

// Order is kept, so comparing these strings also checks the order of the alerts.
std::vector<std::string> describe(const std::vector<Alert>& alerts)
{
    std::vector<std::string> out;
    for (const auto& alert : alerts)
        out.push_back(describe(alert));
    return out;
}

// All switches default to off, so a designated initializer names only the ones a case turns on.
struct Switches {
    bool notify_new = false;
    bool notify_new_lowest = false;
    bool notify_sold = false;
};

// The chained builder is returned as records::Watch. Every watch built here has id "w1", which the
// sequence test checks on each alert. Leaving max_price empty passes an empty optional to the
// builder.
records::Watch make_watch(Switches s,
    records::WatchDirection direction = records::WatchDirection::Low,
    std::optional<std::int64_t> max_price = {})
{
    return test_support::WatchBuilder("w1", "https://www.barotem.com/x")
        .name("a name")
        .direction(direction)
        .max_price(max_price)
        .notify_new(s.notify_new)
        .notify_new_lowest(s.notify_new_lowest)
        .notify_sold(s.notify_sold);
}

// One page handed to evaluate_watch and its alerts in describe's text form.
struct Poll {
    std::vector<Listing> page;
    std::vector<std::string> expected;
};

// The watch stays the same for every poll of a sequence, and the memory carries over from each
// poll to the next.
struct Sequence {
    const char* name;
    records::Watch watch;
    std::vector<Poll> polls;
};

} // namespace

// In each sequence the alerts come in this order: Match, then NewLowest or NewHighest, then Sold.
// Sold alerts follow id order and carry the copy of the listing from the last poll that matched. A
// listing matches again once it has been absent from a poll. The best price is replaced by each
// matching poll's best, even when that is worse. For example 1000, then 1200, then 1100 gives
// NewLowest 1100, because it is compared with 1200. An equal price raises nothing. On the sell
// side the first of equal prices wins, on the buy side the later one.
TEST(evaluate_watch, sequences_of_polls)
{
    const auto A = listing("a", 1000);
    const auto B = listing("b", 1100);
    const auto C = listing("c", 1200);
    const auto D = listing("d", 1300);

    Sequence sequences[] = {
        { "new listings", make_watch({ .notify_new = true }),
            {
                { { A, B, C }, { "Match a 1000", "Match b 1100", "Match c 1200" } },
                { { A, B, C }, {} },
                { { C, A }, {} },
                { { A, C, D }, { "Match d 1300" } },
                { { A, C, D, B }, { "Match b 1100" } }, // back after dropping out
                { {}, {} },
                { { A }, { "Match a 1000" } },
            } },
        { "same id twice in a page raises one match", make_watch({ .notify_new = true }),
            {
                { { A, listing("a", 900) }, { "Match a 1000" } },
            } },
        { "only matching listings count",
            make_watch(
                { .notify_new = true, .notify_sold = true }, records::WatchDirection::Low, 1100),
            {
                { { A, C }, { "Match a 1000" } },
                { { A }, {} }, // c never matched, so it is not sold
                { { listing("a", 1150) }, { "Sold a 1000" } }, // now too dear
                { { A }, { "Match a 1000" } },
            } },
        { "sold carries the remembered copy",
            make_watch({ .notify_new = true, .notify_sold = true }),
            {
                { { A, B, C }, { "Match a 1000", "Match b 1100", "Match c 1200" } },
                { { A, C, D }, { "Match d 1300", "Sold b 1100" } },
                { { listing("a", 1), C, D }, {} },
                { {}, { "Sold a 1", "Sold c 1200", "Sold d 1300" } },
                { {}, {} },
            } },
        { "sold without new listings", make_watch({ .notify_sold = true }),
            {
                { { A, B }, {} }, // remembered, not announced
                { { B }, { "Sold a 1000" } },
                { { A, B }, {} }, // a came back: no Match without notify_new
            } },
        { "a shared id is remembered by its later listing", make_watch({ .notify_sold = true }),
            {
                { { A, listing("a", 900) }, {} },
                { {}, { "Sold a 900" } },
            } },
        { "sell-side new lowest against the previous poll with a match",
            make_watch({ .notify_new_lowest = true }),
            {
                { { A }, {} }, // first poll only remembers 1000
                { { listing("x", 1200) }, {} }, // worse: best becomes 1200
                { { listing("y", 1100) }, { "NewLowest y 1100" } },
                { { listing("y", 1100) }, {} },
                { {}, {} }, // no match: best stays 1100
                { { C, listing("e", 1050), listing("f", 1050) }, { "NewLowest e 1050" } },
            } },
        { "new lowest ignores non-matching listings",
            make_watch({ .notify_new_lowest = true }, records::WatchDirection::Low, 1500),
            {
                { { C }, {} }, // best 1200
                { { listing("z", 5), listing("z", 5000) }, { "NewLowest z 5" } },
                { { listing("cheap-but-gone", 9999) }, {} },
                { { D }, {} }, // 1300 is compared with 5, not with a poll without match
            } },
        { "buy-side new highest, the later of equal prices",
            make_watch({ .notify_new_lowest = true }, records::WatchDirection::High),
            {
                { { A }, {} },
                { { A, listing("p", 1200), listing("q", 1200), B }, { "NewHighest q 1200" } },
                { { A }, {} }, // lower: best becomes 1000
                { { B }, { "NewHighest b 1100" } },
            } },
        { "every switch on",
            make_watch({ .notify_new = true, .notify_new_lowest = true, .notify_sold = true }),
            {
                { { B, C }, { "Match b 1100", "Match c 1200" } },
                { { C, A }, { "Match a 1000", "NewLowest a 1000", "Sold b 1100" } },
            } },
    };

    // Each sequence starts from an empty WatchMemory.
    for (const auto& sequence : sequences) {
        WatchMemory memory;
        for (std::size_t i = 0; i < sequence.polls.size(); ++i) {
            const Poll& poll = sequence.polls[i];
            auto alerts = evaluate_watch(memory, sequence.watch, poll.page);
            EXPECT_EQ(describe(alerts), poll.expected) << sequence.name << ", poll " << i + 1;
            for (const auto& alert : alerts)
                EXPECT_EQ(alert.watch_id, "w1");
        }
    }
}

// Shows what each switch makes evaluate_watch keep between polls: seen ids, previous matches keyed
// by id, and the best price.
TEST(evaluate_watch, memory_after_polls)
{
    const auto A = listing("a", 1000);
    const auto B = listing("b", 1100);
    const auto C = listing("c", 1200);

    WatchMemory memory;
    auto all_on
        = make_watch({ .notify_new = true, .notify_new_lowest = true, .notify_sold = true });
    // An empty page on fresh memory must leave it equal to a default-constructed WatchMemory.
    EXPECT_TRUE(evaluate_watch(memory, all_on, {}).empty()); // fresh memory, empty page
    EXPECT_EQ(memory, WatchMemory {});

    // best is 1000 because the direction is Low, so the lowest matching price is kept.
    evaluate_watch(memory, all_on, std::vector { A, B, C });
    EXPECT_EQ(memory.seen_ids, (std::set<std::string> { "a", "b", "c" }));
    EXPECT_EQ(memory.previous_matches.size(), 3u);
    EXPECT_EQ(memory.best, 1000);

    // Every switch off: only the remembered matches move on.
    auto all_off = make_watch({});
    // With every switch off, seen_ids and best stay as they were, but previous_matches is replaced
    // by this page's matches, so only d remains.
    EXPECT_TRUE(evaluate_watch(memory, all_off, std::vector { listing("d", 1) }).empty());
    EXPECT_EQ(memory.seen_ids, (std::set<std::string> { "a", "b", "c" }));
    EXPECT_EQ(memory.best, 1000);
    ASSERT_EQ(memory.previous_matches.size(), 1u);
    EXPECT_EQ(memory.previous_matches.at("d"), listing("d", 1));

    // A poll without a match empties what notify_new remembers, keeps the best.
    auto new_only = make_watch({ .notify_new = true, .notify_new_lowest = true });
    // With notify_new on and no match, seen_ids and previous_matches are both cleared, while best
    // keeps 1000.
    evaluate_watch(memory, new_only, {});
    EXPECT_TRUE(memory.seen_ids.empty());
    EXPECT_TRUE(memory.previous_matches.empty());
    EXPECT_EQ(memory.best, 1000);
}

// For each listing id, dedupe_alerts keeps one alert of the highest priority among the non-Sold
// ones, placed where it stood in the input. An equal priority keeps the first. Every Sold alert
// stays in place. In the first case AllTimeLow, at index 4, beats Match, NewLowest and PriceDrop
// for a, and so it follows Sold b at index 2.
TEST(dedupe_alerts, keeps_the_most_telling_alert_per_listing_and_every_sold)
{
    struct Item {
        AlertKind kind;
        const char* id;
    };
    struct Case {
        const char* name;
        std::vector<Item> input;
        std::vector<std::string> expected;
    } cases[] = {
        { "all-time value wins, sold kept",
            { { AlertKind::Match, "a" }, { AlertKind::NewLowest, "a" }, { AlertKind::Sold, "b" },
                { AlertKind::PriceDrop, "a" }, { AlertKind::AllTimeLow, "a" } },
            { "Sold b 1", "AllTimeLow a 1" } },
        { "equal priority keeps the first",
            { { AlertKind::PriceDrop, "a" }, { AlertKind::PriceJump, "a" } }, { "PriceDrop a 1" } },
        { "a lower kind after a higher one goes",
            { { AlertKind::NewHighest, "a" }, { AlertKind::PriceJump, "a" },
                { AlertKind::Match, "a" } },
            { "NewHighest a 1" } },
        { "sold never competes",
            { { AlertKind::Sold, "a" }, { AlertKind::Match, "a" }, { AlertKind::Sold, "a" } },
            { "Sold a 1", "Match a 1", "Sold a 1" } },
        { "other listings untouched",
            { { AlertKind::Match, "a" }, { AlertKind::Match, "b" }, { AlertKind::AllTimeHigh, "b" },
                { AlertKind::Match, "c" } },
            { "Match a 1", "AllTimeHigh b 1", "Match c 1" } },
        { "empty", {}, {} },
    };
    // Each alert's listing has price 1, so an expected entry reads "<kind> <id> 1".
    for (const auto& c : cases) {
        std::vector<Alert> alerts;
        for (const auto& item : c.input)
            alerts.push_back(Alert { listing(item.id, 1), "w1", item.kind });
        EXPECT_EQ(describe(dedupe_alerts(alerts)), c.expected) << c.name;
    }
}

// The three steps a poll takes with its alerts: evaluation, price events about
// the best listing, and de-duplication.
TEST(dedupe_alerts, a_poll_reports_the_best_listing_once)
{
    // Sell side with notify_new and notify_new_lowest on; notify_sold is off, so a listing that
    // drops out raises nothing here.
    records::Watch watch = make_watch({ .notify_new = true, .notify_new_lowest = true });
    WatchMemory memory;
    records::PriceHistory history;
    // Price events concern only the best matching listing. Its price is pushed with a 3600 s
    // window and a 0.1 threshold, and every event becomes an alert about that listing before
    // dedupe.
    auto poll = [&](std::int64_t now, const std::vector<Listing>& page) {
        auto alerts = evaluate_watch(memory, watch, page);
        auto matched = collect_matching(page, watch.criteria);
        if (const Listing* best = best_listing(matched, watch.direction)) {
            for (const auto& event : push(history, now, best->unit_price, 3600, 0.1, false))
                alerts.push_back(Alert { *best, watch.id, alert_kind(event) });
        }
        return describe(dedupe_alerts(std::move(alerts)));
    };

    EXPECT_EQ(poll(0, { listing("a", 1000), listing("b", 1100) }),
        (std::vector<std::string> { "Match a 1000", "Match b 1100" }));
    // c is new, a new lowest, a drop and an all-time low at once.
    EXPECT_EQ(poll(60, { listing("a", 1000), listing("b", 1100), listing("c", 800) }),
        (std::vector<std::string> { "AllTimeLow c 800" }));
    // c at 790 is below 800, so NewLowest and AllTimeLow. The window average of 1000 and 800 is
    // 900, and 790 is at most 810, but poll 60 disarmed the drop, so no drop fires. AllTimeLow is
    // what remains.
    EXPECT_EQ(poll(120, { listing("a", 1000), listing("c", 790) }),
        (std::vector<std::string> { "AllTimeLow c 790" }));
}

// The AlertKind values 0 to 7 follow the order of the names below. Only Match and Sold among the
// checked kinds are not price alerts.
TEST(alert_kind_name, names_every_kind_by_its_variant)
{
    std::vector<std::string_view> names;
    for (int value = 0; value < 8; ++value)
        names.push_back(alert_kind_name(static_cast<AlertKind>(value)));
    EXPECT_EQ(names,
        (std::vector<std::string_view> { "Match", "NewLowest", "AllTimeLow", "PriceDrop",
            "NewHighest", "AllTimeHigh", "PriceJump", "Sold" }));
    EXPECT_FALSE(is_price_alert(AlertKind::Match));
    EXPECT_TRUE(is_price_alert(AlertKind::NewLowest));
    EXPECT_TRUE(is_price_alert(AlertKind::PriceJump));
    EXPECT_FALSE(is_price_alert(AlertKind::Sold));
}

} // namespace quorvel::engine
