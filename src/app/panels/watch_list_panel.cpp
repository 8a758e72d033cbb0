/*
 * Draws the watch list: a heading, then either a hint when there are no watches or one framed row
 * per watch. Each row shows the title, any failure lines and the row actions. Each row frame is
 * reported to the widget probe under the watch's id.
 */
#include "app/panels/watch_list_panel.hpp"

#include "app/panels/watch_row_actions.hpp"
#include "app/ui/text.hpp"
#include "app/ui/widget_probe.hpp"

#include <fmt/format.h>
#include <imgui.h>

namespace quorvel::app::panels {

using namespace ui;

std::string watch_row_title(const runtime::WatchRow& row)
{
    // An absent or empty name both fall back to the placeholder title.
    if (row.name && !row.name->empty())
        return *row.name;
    return "이름 없는 감시";
}

std::string watch_failure_text(const runtime::WatchFailure& failure)
{
    // Puts the failure's `since_text` and `count` into the line; for example, a count of 3 reads
    // as three failures in a row since that time.
    return fmt::format("● 목록을 읽지 못함 · {}부터 {}회 연속", failure.since_text, failure.count);
}

namespace {

constexpr Rgba kFailureText { 248, 113, 113 };
constexpr Rgba kFailureCause { 252, 165, 165 };

// Under the title of a watch whose polls fail: since when and how often, and
// on a line of its own the latest cause, each cut to the row's width with
// the whole text as the hover text.
void watch_failure_mark(const runtime::WatchFailure& failure)
{
    ImGui::PushStyleColor(ImGuiCol_Text, kFailureText.vec());
    fitted_text(watch_failure_text(failure), "failure");
    ImGui::PopStyleColor();
    ImGui::PushStyleColor(ImGuiCol_Text, kFailureCause.vec());
    fitted_text(failure.cause, "failure cause");
    ImGui::PopStyleColor();
}

} // namespace

void watch_list(const form_model::PanelContext& context, const runtime::WatchRow& row,
    const StatusSnapshot& snapshot)
{
    ImGui::PushStyleColor(ImGuiCol_Text, ui::theme::kStrongText.vec());
    fitted_text(watch_row_title(row), "title");
    ImGui::PopStyleColor();
    if (row.failure)
        watch_failure_mark(*row.failure);
    // Actions are drawn after the title and any failure lines, inside the same frame group.
    watch_row_actions(context, row, snapshot.config_path_text);
}

void watch_list_panel(const form_model::PanelContext& context, const StatusSnapshot& snapshot)
{
    strong_text("알림 목록");
    if (snapshot.watch_rows.empty()) {
        space(6.0f);
        weak_text("등록된 알림이 없습니다. 상단 '설정 > 감시 추가'로 등록하세요.");
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 margin(6.0f, 6.0f);
    int index = 0;
    for (const runtime::WatchRow& row : snapshot.watch_rows) {
        space(6.0f);
        // Rows are told apart by position, so identical widget labels in different rows get
        // distinct IDs.
        ImGui::PushID(index++);
        begin_frame_group(margin);
        watch_list(context, row, snapshot);
        // No fill, the border colour and the style's rounding. The border is 1 wide when the style
        // sets no frame border.
        auto [min, max] = end_frame_group(margin, 0, ImGui::GetColorU32(ImGuiCol_Border),
            style.FrameBorderSize > 0 ? style.FrameBorderSize : 1.0f, style.FrameRounding);
        // Reports the frame's screen rectangle as returned by `end_frame_group`.
        probe_area("watch row " + row.id, ProbeRect { min.x, min.y, max.x, max.y });
        ImGui::PopID();
    }
}

} // namespace quorvel::app::panels
