#include "app/panels/watch_list_panel.hpp"

#include "app/panels/watch_row_actions.hpp"
#include "app/ui/text.hpp"

#include <imgui.h>

namespace quorvel::app::panels {

using namespace ui;

std::string watch_row_title(const runtime::WatchRow& row)
{
    if (row.name && !row.name->empty())
        return *row.name;
    return "이름 없는 감시";
}

void watch_list(
    const form::PanelContext& context, const runtime::WatchRow& row, const StatusSnapshot& snapshot)
{
    ImGui::PushStyleColor(ImGuiCol_Text, ui::theme::kStrongText.vec());
    fitted_text(watch_row_title(row), "title");
    ImGui::PopStyleColor();
    watch_row_actions(context, row, snapshot.config_path_text);
}

void watch_list_panel(const form::PanelContext& context, const StatusSnapshot& snapshot)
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
        ImGui::PushID(index++);
        begin_frame_group(margin);
        watch_list(context, row, snapshot);
        end_frame_group(margin, 0, ImGui::GetColorU32(ImGuiCol_Border),
            style.FrameBorderSize > 0 ? style.FrameBorderSize : 1.0f, style.FrameRounding);
        ImGui::PopID();
    }
}

} // namespace quorvel::app::panels
