#pragma once
// What the loop keeps of each watch's failed polls: how a poll ended, the
// failures in a row since the watch's last good poll, the mark its watch row
// carries meanwhile, and what the loop says once a watch has stayed blind
// for kFailuresBeforeNotice polls and again when it reads its list once more.

#include "core/toast_request.hpp"
#include "records/config.hpp"
#include "runtime/shared_status.hpp"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::runtime {

/// How one poll of a watch ended.
struct PollOutcome {
    enum class Kind {
        /// The list page was rendered and parsed, and its listings evaluated.
        Read,
        /// The render or the parse failed.
        Failed,
        /// Nothing was tried or nothing counts: an unsupported site, or a
        /// render ended by the loop's quit.
        Skipped,
    };
    Kind kind = Kind::Skipped;
    /// For a failure: the short cause the console and the poll line show,
    /// "렌더 실패: {}" or "파싱 실패: {}".
    std::string cause;

    static PollOutcome read() { return { Kind::Read, {} }; }
    static PollOutcome failed(std::string cause) { return { Kind::Failed, std::move(cause) }; }
    static PollOutcome skipped() { return { Kind::Skipped, {} }; }
};

/// Failed polls in a row after which the loop says that a watch cannot see
/// its list.
inline constexpr std::uint64_t kFailuresBeforeNotice = 10;

/// One watch's failed polls since its last good one.
struct FailureStreak {
    WatchFailure failure;
    /// The notification of this streak has been given.
    bool announced = false;
};

/// Streaks by watch id and URL: a watch given another URL starts afresh.
using FailureStreaks = std::map<std::pair<std::string, std::string>, FailureStreak>;

/// What the loop has to say after a poll.
enum class StreakChange {
    None,
    /// The watch failed kFailuresBeforeNotice polls in a row (or more, when
    /// quiet hours held the notice back): one line and one notification.
    Announce,
    /// The first good poll after an announced streak: one line.
    SeesAgain,
};

/// What counting one outcome gave.
struct CountedOutcome {
    StreakChange change = StreakChange::None;
    /// The streak as announced, or as it was when it ended.
    WatchFailure failure;
};

/// Counts `outcome` of a poll of `watch` made at the local time `time_text`:
/// a failure starts or lengthens the watch's streak, a good poll ends it.
/// An announcement waits while `quiet` (the watch's quiet hours) holds and
/// comes at the first failed poll after it.
CountedOutcome count_outcome(FailureStreaks& streaks, const records::Watch& watch,
    const PollOutcome& outcome, std::string_view time_text, bool quiet);

/// The streak of `watch`, if it is failing.
const FailureStreak* streak_of(const FailureStreaks& streaks, const records::Watch& watch);

/// Gives each row the failure of its watch's streak, or none.
void mark_failed_rows(std::vector<WatchRow>& rows, const FailureStreaks& streaks);

/// Forgets the streaks of watches that `watches` no longer holds (by id and
/// URL).
void keep_streaks_of(FailureStreaks& streaks, std::span<const records::Watch> watches);

/// How the loop's lines and notification name a watch: its name when it has
/// one, else its id.
std::string watch_label(const records::Watch& watch);

/// "[watcher] 목록을 읽지 못함({}): {}회 연속 실패, {}부터 — {}" with the watch, the
/// count, the time of the first failure and the last cause, made safe for
/// the terminal.
std::string blind_watch_line(const records::Watch& watch, const WatchFailure& failure);

/// "[watcher] 목록을 다시 읽음({}): {}회 실패 후" with the watch and the count.
std::string sees_again_line(const records::Watch& watch, const WatchFailure& failure);

/// The notification of a watch that cannot see its list: the title
/// "목록을 읽지 못하는 감시", the watch and the count on the first line, the
/// last cause on the second. No click action.
ToastRequest blind_watch_toast(const records::Watch& watch, const WatchFailure& failure);

} // namespace quorvel::runtime
