#pragma once
// The recent alerts: the header row with "지금 불러오기" (a 10-second
// cool-down, disabled while paused) and "기록 지우기", and the seven-column
// striped grid of alert rows at the chosen text size.

#include "app/form_model/panel_context.hpp"
#include "app/panels/status_snapshot.hpp"

#include <chrono>
#include <optional>
#include <span>
#include <vector>

namespace quorvel::app::panels {

/// The alert text size in points for a `FontSize`: 11, 13, 15.5, 18.
float alert_text_size(records::FontSize size);

/// The narrowest the title may be beside the other cells: about eight
/// Hangul syllables at the row's size.
float min_title_width(float size);

/// How the alert grid lays out its last two columns.
struct AlertColumns {
    /// The extra column's width; longer extras are cut with "…".
    float extra = 0.0f;
    /// The title on a line of its own under the other cells.
    bool title_below = false;
};
/// The layout for the five first columns' widths `fixed`, the widest extra
/// text, the grid's `available` width, the text `size` and the cells'
/// horizontal padding. The extra gets its widest text up to a share of the
/// row and the title the rest, at least `min_title_width`; only when the
/// extra cut to four syllables would leave the title less than that does
/// the title go below, and then the extra never passes the row's end.
AlertColumns alert_columns(std::span<const float, 5> fixed, float widest_extra, float available,
    float size, float cell_padding);

/// Cool-down of "지금 불러오기".
inline constexpr std::chrono::seconds kCheckNowCooldown { 10 };

/// Whether "지금 불러오기" is enabled, and its hover text, at `now`.
bool check_now_enabled(bool paused,
    std::optional<std::chrono::steady_clock::time_point> last_check_now,
    std::chrono::steady_clock::time_point now);
const char* check_now_hover(bool paused,
    std::optional<std::chrono::steady_clock::time_point> last_check_now,
    std::chrono::steady_clock::time_point now);

/// Empties the recent alert rows of the shared status; a poisoned lock
/// makes it do nothing.
void clear_recent_alerts(PoisonLock<runtime::SharedStatus>& status);

/// The header row: "최근 알림", "지금 불러오기", and "기록 지우기" at the right
/// end while there are rows.
void recent_alerts_header(
    const form_model::PanelContext& context, const std::vector<runtime::AlertRow>& recent_alerts);
/// "기록 지우기".
void clear_alerts_button(PoisonLock<runtime::SharedStatus>* status);
/// The rows of the alert grid, every cell (the button too) at `size`
/// points; with `title_below` each title takes a line of its own under its
/// row's other cells.
void alert_rows(const form_model::PanelContext& context,
    const std::vector<runtime::AlertRow>& recent_alerts, float size, bool title_below = false);
/// The grid of alert rows at the shown text size, or "아직 알림이 없습니다.".
void recent_alert_list(const form_model::PanelContext& context, const StatusSnapshot& snapshot);
/// The header and below it the alert list.
void recent_alerts_panel(const form_model::PanelContext& context, const StatusSnapshot& snapshot);

} // namespace quorvel::app::panels
