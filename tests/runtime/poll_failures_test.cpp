#include "runtime/poll_failures.hpp"

#include "support/watch_builder.hpp"

#include <gtest/gtest.h>

namespace quorvel::runtime {

using test_support::WatchBuilder;

namespace {

std::string time_of(int poll)
{
    return fmt::format("12:00:{:02}", poll);
}

} // namespace

// A streak of failures: marked from the first, announced once at the tenth
// with the time of the first and the last cause, never again while it lasts;
// the good poll that ends it says so with the count.
TEST(count_outcome, announces_the_tenth_failure_in_a_row_once_and_the_read_that_ends_it)
{
    FailureStreaks streaks;
    const records::Watch w = WatchBuilder("w1", "http://127.0.0.1:9/list");
    for (int poll = 1; poll <= 12; ++poll) {
        CountedOutcome counted = count_outcome(streaks, w,
            PollOutcome::failed(fmt::format("렌더 실패: cause {}", poll)), time_of(poll), false);
        const FailureStreak* streak = streak_of(streaks, w);
        ASSERT_NE(streak, nullptr);
        EXPECT_EQ(streak->failure.count, std::uint64_t(poll));
        EXPECT_EQ(streak->failure.since_text, "12:00:01");
        EXPECT_EQ(streak->failure.cause, fmt::format("렌더 실패: cause {}", poll));
        if (poll == 10) {
            EXPECT_EQ(counted.change, StreakChange::Announce);
            EXPECT_EQ(counted.failure, (WatchFailure { "12:00:01", 10, "렌더 실패: cause 10" }));
        } else {
            EXPECT_EQ(counted.change, StreakChange::None) << "poll " << poll;
        }
    }
    // A poll that did not count (a quit, an unsupported site) changes nothing.
    EXPECT_EQ(count_outcome(streaks, w, PollOutcome::skipped(), "12:01:00", false).change,
        StreakChange::None);
    EXPECT_EQ(streak_of(streaks, w)->failure.count, 12u);

    CountedOutcome read = count_outcome(streaks, w, PollOutcome::read(), "12:01:01", false);
    EXPECT_EQ(read.change, StreakChange::SeesAgain);
    EXPECT_EQ(read.failure.count, 12u);
    EXPECT_EQ(streak_of(streaks, w), nullptr);
    EXPECT_EQ(count_outcome(streaks, w, PollOutcome::read(), "12:01:02", false).change,
        StreakChange::None);

    // A new streak starts afresh: its own first time, and its own notice.
    for (int poll = 1; poll <= 10; ++poll) {
        CountedOutcome counted = count_outcome(
            streaks, w, PollOutcome::failed("파싱 실패: x"), time_of(30 + poll), false);
        EXPECT_EQ(counted.change, poll == 10 ? StreakChange::Announce : StreakChange::None);
    }
    EXPECT_EQ(streak_of(streaks, w)->failure.since_text, "12:00:31");
}

// Fewer than ten failures end silently: the row loses its mark, no line.
TEST(count_outcome, a_short_streak_ends_without_a_line)
{
    FailureStreaks streaks;
    const records::Watch w = WatchBuilder("w1", "http://127.0.0.1:9/list");
    for (int poll = 1; poll <= 9; ++poll)
        (void)count_outcome(streaks, w, PollOutcome::failed("렌더 실패: x"), time_of(poll), false);
    CountedOutcome read = count_outcome(streaks, w, PollOutcome::read(), "12:00:10", false);
    EXPECT_EQ(read.change, StreakChange::None);
    EXPECT_EQ(streak_of(streaks, w), nullptr);
}

// In the watch's quiet hours the notice waits for the first failure after
// them; a read meanwhile ends the streak without any line.
TEST(count_outcome, quiet_hours_hold_the_notice_until_the_first_failure_after_them)
{
    FailureStreaks streaks;
    const records::Watch w = WatchBuilder("w1", "http://127.0.0.1:9/list");
    for (int poll = 1; poll <= 14; ++poll) {
        CountedOutcome counted
            = count_outcome(streaks, w, PollOutcome::failed("렌더 실패: x"), time_of(poll), true);
        EXPECT_EQ(counted.change, StreakChange::None);
    }
    CountedOutcome after
        = count_outcome(streaks, w, PollOutcome::failed("렌더 실패: y"), time_of(15), false);
    EXPECT_EQ(after.change, StreakChange::Announce);
    EXPECT_EQ(after.failure, (WatchFailure { "12:00:01", 15, "렌더 실패: y" }));

    FailureStreaks quiet_only;
    for (int poll = 1; poll <= 12; ++poll)
        (void)count_outcome(
            quiet_only, w, PollOutcome::failed("렌더 실패: x"), time_of(poll), true);
    EXPECT_EQ(count_outcome(quiet_only, w, PollOutcome::read(), "12:00:13", true).change,
        StreakChange::None)
        << "nothing was said of the streak, so nothing is said of its end";
}

// Two watches: one's failures neither mark nor count for the other, and a
// watch of the same id with another URL is another watch.
TEST(count_outcome, streaks_are_kept_per_watch_id_and_url)
{
    FailureStreaks streaks;
    const records::Watch a = WatchBuilder("a", "http://127.0.0.1:9/a");
    const records::Watch b = WatchBuilder("b", "http://127.0.0.1:9/b");
    const records::Watch a_moved = WatchBuilder("a", "http://127.0.0.1:9/elsewhere");
    for (int poll = 1; poll <= 9; ++poll)
        (void)count_outcome(streaks, a, PollOutcome::failed("렌더 실패: x"), time_of(poll), false);
    (void)count_outcome(streaks, b, PollOutcome::read(), "12:00:10", false);
    EXPECT_EQ(
        count_outcome(streaks, a_moved, PollOutcome::failed("렌더 실패: x"), "12:00:11", false)
            .change,
        StreakChange::None);
    EXPECT_EQ(streak_of(streaks, a)->failure.count, 9u);
    EXPECT_EQ(streak_of(streaks, a_moved)->failure.count, 1u);
    EXPECT_EQ(streak_of(streaks, b), nullptr);

    std::vector<WatchRow> rows {
        WatchRow { "a", a.url, "s", std::nullopt },
        WatchRow { "b", b.url, "s", std::nullopt, WatchFailure { "11:00:00", 3, "stale" } },
        WatchRow { "a", a_moved.url, "s", std::nullopt },
    };
    mark_failed_rows(rows, streaks);
    ASSERT_TRUE(rows[0].failure.has_value());
    EXPECT_EQ(rows[0].failure->count, 9u);
    EXPECT_FALSE(rows[1].failure.has_value()) << "a good poll clears the mark";
    ASSERT_TRUE(rows[2].failure.has_value());
    EXPECT_EQ(rows[2].failure->count, 1u);

    // A configuration without the first watch, and with `a` moved, keeps
    // only the streak of what it still holds.
    const records::Watch kept[] = { a_moved, b };
    keep_streaks_of(streaks, kept);
    EXPECT_EQ(streak_of(streaks, a), nullptr);
    ASSERT_NE(streak_of(streaks, a_moved), nullptr);
    EXPECT_EQ(streaks.size(), 1u);
}

TEST(blind_watch_texts, name_the_watch_by_its_name_else_its_id_and_the_last_cause)
{
    const WatchFailure failure { "07:31:02", 10,
        "렌더 실패: 페이지 열기 실패: net::ERR_CONNECTION_REFUSED" };
    const records::Watch named = WatchBuilder("w1", "http://127.0.0.1:9/list").name("아데나");
    const records::Watch unnamed = WatchBuilder("w2\x1b[31m", "http://127.0.0.1:9/list").name("");

    EXPECT_EQ(blind_watch_line(named, failure),
        "[watcher] 목록을 읽지 못함(아데나): 10회 연속 실패, 07:31:02부터 — 렌더 실패: 페이지 "
        "열기 실패: net::ERR_CONNECTION_REFUSED");
    EXPECT_TRUE(blind_watch_line(unnamed, failure)
                    .starts_with("[watcher] 목록을 읽지 못함(w2\\x1b[31m): 10회 연속 실패"))
        << "an id is made safe for the terminal: " << blind_watch_line(unnamed, failure);
    EXPECT_EQ(sees_again_line(named, WatchFailure { "07:31:02", 14, "x" }),
        "[watcher] 목록을 다시 읽음(아데나): 14회 실패 후");

    ToastRequest toast = blind_watch_toast(named, failure);
    EXPECT_EQ(toast.title, "목록을 읽지 못하는 감시");
    EXPECT_EQ(toast.body,
        "아데나 · 10회 연속 실패 (07:31:02부터)\n렌더 실패: 페이지 열기 실패: "
        "net::ERR_CONNECTION_REFUSED");
    EXPECT_FALSE(toast.listing.url.has_value()) << "the notification has no click action";
}

} // namespace quorvel::runtime
