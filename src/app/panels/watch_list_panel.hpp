#pragma once
// The list of configured watches: the heading "알림 목록", then one framed
// row per watch with its title and its action buttons.

#include "app/form_model/panel_context.hpp"
#include "app/panels/status_snapshot.hpp"

#include <string>

namespace quorvel::app::panels {

/// The title of a watch row: its name, or "이름 없는 감시" when absent or empty.
std::string watch_row_title(const runtime::WatchRow& row);

/// The first line of a failing watch's mark: "● 목록을 읽지 못함 · {}부터 {}회
/// 연속" with the time of the first failed poll and the count.
std::string watch_failure_text(const runtime::WatchFailure& failure);

/// The content of one watch row.
void watch_list(const form_model::PanelContext& context, const runtime::WatchRow& row,
    const StatusSnapshot& snapshot);
/// The heading and every row (or the hint that there are none).
void watch_list_panel(const form_model::PanelContext& context, const StatusSnapshot& snapshot);

} // namespace quorvel::app::panels
