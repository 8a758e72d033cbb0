#pragma once
// The rows the watch loop puts into the shared status: one per configured
// watch, one per alert of a poll, and the texts of the loop's state.

#include "engine/alert.hpp"
#include "records/config.hpp"
#include "runtime/shared_status.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::runtime {

/// One row per watch, same order.
std::vector<WatchRow> build_watch_rows(std::span<const records::Watch> watches);

/// The recent-alert row of an alert raised by a poll whose local time text
/// ("%H:%M:%S") is `time_text`.
AlertRow alert_row(const engine::Alert& alert, std::string_view time_text);

/// The recent-alert rows after a poll that gave `poll_rows` (in the order
/// its alerts were raised): the poll's rows newest first, then the rows
/// `recent` held before, at most kRecentAlertLimit in all. No rows leave
/// `recent` as it was.
std::vector<AlertRow> prepend_recent_alerts(
    std::vector<AlertRow> recent, std::vector<AlertRow> poll_rows);

/// The quantity of a listing as an alert row shows it: "10~50만", "10만",
/// "30만" (only a maximum) or "-".
std::string row_quantity_text(const Listing& listing);

/// The texts `status_text` takes.
namespace status_texts {
inline constexpr std::string_view kLookingForBrowser = "Edge/Chrome 헤드리스 렌더러 확인 중…";
/// With the engine's not-found message.
inline constexpr std::string_view kNoBrowser = "렌더러(Edge/Chrome) 없음: {}";
/// With the number of watches.
inline constexpr std::string_view kWatching = "알림 {}개 감시 중";
inline constexpr std::string_view kNoWatches = "등록된 알림 없음 — '감시 추가'로 등록하세요";
inline constexpr std::string_view kPaused = "감시 중지됨 — \u2018감시 시작\u2019으로 재개";
inline constexpr std::string_view kStopped = "중지됨";
/// With the loop's error message.
inline constexpr std::string_view kLoopEnded = "워처 종료: {}";
/// The loop's start error when another loop (a window or a `watch`) holds
/// the lock of the same history file; with the configuration path.
inline constexpr std::string_view kAlreadyWatched
    = "같은 설정을 이미 다른 창 또는 watch가 감시 중입니다: {}";
/// The loop's start error when the lock file of the history file cannot be
/// locked for another reason; with the lock file's path and what is wrong.
inline constexpr std::string_view kHistoryLockUnusable
    = "가격 이력 잠금 파일을 쓸 수 없습니다: {}: {}";
/// Said once when the lock file of the history file cannot be made because
/// its folder is not writable: the loop watches on, and tries again at each
/// save. With the lock file's path and why it cannot be made.
inline constexpr std::string_view kHistoryNotWritable
    = "이 폴더에는 가격 이력을 저장할 수 없어 저장 없이 감시합니다: {}: {}";
/// Said once when the lock file at the history file's path is no longer the
/// one this loop holds (its folder was moved away, or another loop made a
/// new one): no more saves. With the lock file's path.
inline constexpr std::string_view kHistoryLockReplaced
    = "가격 이력 잠금 파일이 바뀌어 이력 저장을 멈춥니다(폴더가 옮겨졌거나 다른 감시가 같은 "
      "이력 파일을 씁니다): {}";
/// Said once, in the poll text until the next poll's summary, when a
/// history file that could not be read was moved aside: with why it could
/// not be read and the path it was kept at.
inline constexpr std::string_view kHistoryKeptAside
    = "가격 이력 파일을 읽을 수 없어 새 이력으로 시작합니다: {} — 원래 파일은 {}에 보관했습니다";
/// Added to the status text when that move failed and no history is saved:
/// with the history file's path and the move's error.
inline constexpr std::string_view kHistoryNotSaved
    = "읽을 수 없는 가격 이력 파일을 옮기지 못해 이력을 저장하지 않습니다: {}: {}";
} // namespace status_texts

} // namespace quorvel::runtime
