/*
 * Tracks each watch's run of failed polls and turns it into notices. count_outcome grows or ends a
 * streak for each poll outcome, mark_failed_rows copies the streaks onto watch rows, and
 * keep_streaks_of drops the streaks of watches no longer configured. The builders below format the
 * announce and recovery texts. Streaks are keyed by watch id and URL together.
 */
#include "runtime/poll_failures.hpp"

#include "core/console_text.hpp"

#include <fmt/format.h>

#include <set>

namespace quorvel::runtime {

// A watch whose URL changes therefore finds no old streak.
static std::pair<std::string, std::string> key_of(const records::Watch& watch)
{
    return { watch.id, watch.url };
}

CountedOutcome count_outcome(FailureStreaks& streaks, const records::Watch& watch,
    const PollOutcome& outcome, std::string_view time_text, bool quiet)
{
    switch (outcome.kind) {
    case PollOutcome::Kind::Skipped:
        return {};
    case PollOutcome::Kind::Read: {
        auto found = streaks.find(key_of(watch));
        if (found == streaks.end())
            return {};
        // Only an announced streak reports its end, with its final count.
        CountedOutcome ended { found->second.announced ? StreakChange::SeesAgain
                                                       : StreakChange::None,
            std::move(found->second.failure) };
        streaks.erase(found);
        return ended;
    }
    case PollOutcome::Kind::Failed:
        break;
    }
    // operator[] creates the streak on a first failure, and since_text is set only then, so it
    // keeps the time of the first failure.
    FailureStreak& streak = streaks[key_of(watch)];
    if (streak.failure.count == 0)
        streak.failure.since_text = std::string(time_text);
    ++streak.failure.count;
    streak.failure.cause = outcome.cause;
    // With kFailuresBeforeNotice at 10, failures 1 to 9 return None and the 10th announces. If
    // quiet held it back, the next failure outside quiet announces instead, and a streak announces
    // only once.
    if (streak.announced || quiet || streak.failure.count < kFailuresBeforeNotice)
        return {};
    streak.announced = true;
    return { StreakChange::Announce, streak.failure };
}

const FailureStreak* streak_of(const FailureStreaks& streaks, const records::Watch& watch)
{
    auto found = streaks.find(key_of(watch));
    return found == streaks.end() ? nullptr : &found->second;
}

void mark_failed_rows(std::vector<WatchRow>& rows, const FailureStreaks& streaks)
{
    for (WatchRow& row : rows) {
        auto found = streaks.find({ row.id, row.url });
        if (found == streaks.end())
            row.failure.reset();
        else
            row.failure = found->second.failure;
    }
}

void keep_streaks_of(FailureStreaks& streaks, std::span<const records::Watch> watches)
{
    std::set<std::pair<std::string, std::string>> configured;
    for (const records::Watch& watch : watches)
        configured.insert(key_of(watch));
    // This also drops a streak whose watch kept its id but changed its URL.
    std::erase_if(streaks, [&](const auto& entry) { return !configured.contains(entry.first); });
}

std::string watch_label(const records::Watch& watch)
{
    // An empty name counts as none.
    if (watch.name && !watch.name->empty())
        return *watch.name;
    return watch.id;
}

std::string blind_watch_line(const records::Watch& watch, const WatchFailure& failure)
{
    return fmt::format("[watcher] 목록을 읽지 못함({}): {}회 연속 실패, {}부터 — {}",
        console_safe(watch_label(watch)), failure.count, failure.since_text,
        console_safe(failure.cause));
}

std::string sees_again_line(const records::Watch& watch, const WatchFailure& failure)
{
    return fmt::format("[watcher] 목록을 다시 읽음({}): {}회 실패 후",
        console_safe(watch_label(watch)), failure.count);
}

ToastRequest blind_watch_toast(const records::Watch& watch, const WatchFailure& failure)
{
    ToastRequest request;
    request.title = "목록을 읽지 못하는 감시";
    request.body = fmt::format("{} · {}회 연속 실패 ({}부터)\n{}", watch_label(watch),
        failure.count, failure.since_text, failure.cause);
    return request;
}

} // namespace quorvel::runtime
