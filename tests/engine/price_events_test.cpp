// push (a price onto a history, and its events) and window_prices.

#include "engine/price_events.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel::engine {

// Readable events in failure messages.
void PrintTo(const PriceEvent& e, std::ostream* os)
{
    *os << alert_kind_name(alert_kind(e)) << " {";
    // std::visit calls the lambda with whichever alternative e.event holds, so a single body
    // prints all four event records.
    std::visit(
        [&](const auto& v) {
            // The requires-expression is checked at compile time for each alternative: the
            // all-time records carry a previous price and print as {price, previous}, while drop
            // and jump records print as {price, average, fraction}.
            if constexpr (requires { v.previous; })
                *os << v.price << ", " << v.previous;
            else
                *os << v.price << ", " << v.average << ", " << v.fraction;
        },
        e.event);
    *os << "}";
}

namespace {

using Drop = PriceEvent::PriceDrop;
using Jump = PriceEvent::PriceJump;
using Low = PriceEvent::AllTimeLow;
using High = PriceEvent::AllTimeHigh;

// kMax and kMin serve as extreme timestamps, windows and prices, where now minus the window, or a
// sum of prices, would pass the 64-bit range.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// One call to push: the time and price it passes, the events it must return in order, and the
// side's armed flag afterwards.
struct Push {
    std::int64_t now;
    std::int64_t price;
    std::vector<PriceEvent> expected;
    bool armed_after; // drop_armed on the sell side, jump_armed on the buy side
};

// Each sequence feeds one fresh history in order; only the side and the window change, and the
// threshold is always 0.1.
struct Sequence {
    const char* name;
    bool buy_side;
    std::int64_t window_secs;
    std::vector<Push> pushes;
};

} // namespace

// The average excludes the price being pushed and covers points at or after now minus the window.
// In the first sequence, at 300 the window holds 1000, 900, 850, 990 and 850, which sum to 4590,
// so the average is 918; 800 is at most 0.9 × 918 = 826.2, so it is a drop with fraction 118/918.
// Drop comes before Low in the returned events. A disarmed side raises no drop until a price above
// the threshold rearms it.
TEST(push, sequences_of_pushes)
{
    Sequence sequences[] = {
        { "sell side drop and arming", false, 3600,
            {
                { 0, 1000, {}, true },
                { 60, 900, { { Drop { 900, 1000.0, 0.1 } }, { Low { 900, 1000 } } }, false },
                { 120, 850, { { Low { 850, 900 } } }, false }, // 850 <= 0.9 × 950, disarmed
                { 180, 990, {}, true }, // above 0.9 × 916.67: armed again
                { 240, 850, {}, true }, // equal to the all-time low: nothing
                { 300, 800, { { Drop { 800, 918.0, 118.0 / 918.0 } }, { Low { 800, 850 } } },
                    false },
            } },
        { "sell side threshold is inclusive", false, 3600,
            {
                { 0, 1000, {}, true },
                { 1, 1000, {}, true },
                { 2, 900, { { Drop { 900, 1000.0, 0.1 } }, { Low { 900, 1000 } } }, false },
            } },
        { "buy side jump and all-time high", true, 3600,
            {
                { 0, 1000, {}, true },
                { 60, 1100, { { Jump { 1100, 1000.0, 0.1 } }, { High { 1100, 1000 } } }, false },
                { 120, 1200, { { High { 1200, 1100 } } }, false }, // 1200 >= 1.1 × 1050, disarmed
                { 180, 1000, {}, true },
                { 240, 900, {}, true }, // lower prices are nothing on the buy side
            } },
        { "points older than the window are left out", false, 100,
            {
                { 0, 1000, {}, true },
                { 101, 500, { { Low { 500, 1000 } } }, true }, // window empty: no average
                { 150, 600, {}, true }, // only 500 is in the window
                { 200, 400, { { Drop { 400, 550.0, 150.0 / 550.0 } }, { Low { 400, 500 } } },
                    false },
            } },
        { "window start is inclusive", false, 100,
            {
                { 0, 1000, {}, true },
                { 100, 900, { { Drop { 900, 1000.0, 0.1 } }, { Low { 900, 1000 } } }, false },
            } },
        { "an average of zero raises nothing", false, 3600,
            {
                { 0, 0, {}, true },
                { 1, 0, {}, true },
                { 2, -10, { { Low { -10, 0 } } }, true },
            } },
        { "a negative window holds no point", false, -10,
            {
                { 0, 1000, {}, true },
                { 1, 1, { { Low { 1, 1000 } } }, true },
            } },
        { "the widest window reaches every point", false, kMax,
            {
                { kMin, 1000, {}, true },
                { -2, 900, { { Drop { 900, 1000.0, 0.1 } }, { Low { 900, 1000 } } }, false },
            } },
        { "the most negative window holds no point", true, kMin,
            {
                { 0, 1000, {}, true },
                { 5, 2000, { { High { 2000, 1000 } } }, true },
            } },
        { "prices at the 64-bit limit do not overflow the average", false, 3600,
            {
                { 0, kMax, {}, true },
                { 1, kMax, {}, true },
                { 2, kMax, {}, true },
                { 3, 0, { { Drop { 0, static_cast<double>(kMax), 1.0 } }, { Low { 0, kMax } } },
                    false },
            } },
    };

    // sig is set to 42 so the last check can show that no push touches it.
    for (const auto& sequence : sequences) {
        records::PriceHistory history;
        history.sig = 42;
        for (std::size_t i = 0; i < sequence.pushes.size(); ++i) {
            const Push& push = sequence.pushes[i];
            // Arguments are history, now, price, window in seconds, threshold fraction and
            // buy_side.
            auto events = engine::push(
                history, push.now, push.price, sequence.window_secs, 0.1, sequence.buy_side);
            EXPECT_EQ(events, push.expected) << sequence.name << ", push " << i + 1;
            // Only the flag of the side in play is checked per push; the other side's flag is
            // checked once after the sequence.
            EXPECT_EQ(sequence.buy_side ? history.jump_armed : history.drop_armed, push.armed_after)
                << sequence.name << ", push " << i + 1;
            // ASSERT stops this sequence when a push did not append exactly one point, so back()
            // below never reads a list of the wrong length.
            ASSERT_EQ(history.points.size(), i + 1) << sequence.name;
            EXPECT_EQ(history.points.back(), (records::PricePoint { push.now, push.price }));
        }
        // Each side leaves the other side's fields and the fingerprint alone.
        if (sequence.buy_side) {
            EXPECT_FALSE(history.all_time_low) << sequence.name;
            EXPECT_TRUE(history.drop_armed) << sequence.name;
        } else {
            EXPECT_FALSE(history.all_time_high) << sequence.name;
            EXPECT_TRUE(history.jump_armed) << sequence.name;
        }
        EXPECT_EQ(history.sig, 42u) << sequence.name;
    }
}

// After 2000 pushes the 2001st drops the oldest point (0, 1000), so the front becomes (1, 1001).
TEST(push, keeps_the_newest_2000_points)
{
    records::PriceHistory history;
    for (std::int64_t i = 0; i < 2000; ++i)
        engine::push(history, i, 1000 + i, 3600, 0.1, false);
    ASSERT_EQ(history.points.size(), 2000u);
    engine::push(history, 2000, 5, 3600, 0.1, false);
    ASSERT_EQ(history.points.size(), 2000u);
    EXPECT_EQ(history.points.front(), (records::PricePoint { 1, 1001 }));
    EXPECT_EQ(history.points.back(), (records::PricePoint { 2000, 5 }));

    // A longer list read from a file is cut to the newest 2000 at its next push.
    history.points.insert(history.points.begin(), 10, records::PricePoint { 0, 1 });
    // The list now holds 2010 points; after this push the ten inserted points and (1, 1001) are
    // gone, which leaves (2, 1002) in front.
    engine::push(history, 2001, 6, 3600, 0.1, false);
    ASSERT_EQ(history.points.size(), 2000u);
    EXPECT_EQ(history.points.front(), (records::PricePoint { 2, 1002 }));
}

// Both stored points are 0, so the average is 0; with both flags cleared beforehand, neither
// side's flag may be set again and no event is raised.
TEST(push, without_an_average_above_zero_no_flag_changes)
{
    for (bool buy_side : { false, true }) {
        records::PriceHistory history;
        history.points = { { 0, 0 }, { 1, 0 } };
        history.drop_armed = false;
        history.jump_armed = false;
        EXPECT_TRUE(engine::push(history, 2, 10, 3600, 0.1, buy_side).empty());
        EXPECT_FALSE(history.drop_armed);
        EXPECT_FALSE(history.jump_armed);
    }
}

// window_prices keeps the input order, not time order: with cutoff 15 it returns 3 then 4, from
// (20, 3) and (15, 4). The cutoff itself is included.
TEST(window_prices, returns_the_prices_at_or_after_the_cutoff_in_order)
{
    std::vector<records::PricePoint> points { { 10, 1 }, { 5, 2 }, { 20, 3 }, { 15, 4 } };
    EXPECT_EQ(window_prices(points, 15), (std::vector<std::int64_t> { 3, 4 }));
    EXPECT_EQ(window_prices(points, 0), (std::vector<std::int64_t> { 1, 2, 3, 4 }));
    EXPECT_TRUE(window_prices(points, 21).empty());
    EXPECT_TRUE(window_prices({}, 0).empty());
}

// Default-constructed records are enough, since alert_kind depends only on which alternative the
// event holds.
TEST(alert_kind, names_the_event_s_kind)
{
    EXPECT_EQ(alert_kind({ Low {} }), AlertKind::AllTimeLow);
    EXPECT_EQ(alert_kind({ Drop {} }), AlertKind::PriceDrop);
    EXPECT_EQ(alert_kind({ High {} }), AlertKind::AllTimeHigh);
    EXPECT_EQ(alert_kind({ Jump {} }), AlertKind::PriceJump);
}

} // namespace quorvel::engine
