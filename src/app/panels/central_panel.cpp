// The central scroll area of the main window: the settings section in its
// amber frame while it is open, the watch list and the recent alerts.

#include "app/panels/central_panel.hpp"

#include "app/panels/recent_alerts_panel.hpp"
#include "app/panels/settings_section.hpp"
#include "app/panels/watch_list_panel.hpp"
#include "app/ui/font_book.hpp"
#include "app/ui/text.hpp"
#include "app/ui/theme.hpp"

#include <imgui.h>

namespace quorvel::app::panels {

namespace {

void draw_alert_rows(const form_model::PanelContext& context, const StatusSnapshot& snapshot)
{
    // Times and prices in NanumGothicCoding at the alert text size.
    float size = alert_text_size(context.font_override.value_or(snapshot.font_size));
    form_model::PanelContext rows = context;
    rows.monospace = ui::font_book::window_fonts().font(ui::font_book::Family::Monospace, size);
    recent_alert_list(rows, snapshot);
}

} // namespace

void central_panel(const form_model::PanelContext& context, const StatusSnapshot& snapshot)
{
    ImGui::BeginChild("##central_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_None);
    central_content(context, snapshot);
    ImGui::EndChild();
}

void central_content(const form_model::PanelContext& context, const StatusSnapshot& snapshot)
{
    ui::gap(4);
    if (context.settings_open) {
        // The group frame, with its margin inside the border on every side:
        // its fill and border are painted under the content once its size
        // is known.
        const ImVec2 margin(12, 10);
        ui::begin_frame_group(margin);
        ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
        watch_form_section(context, snapshot);
        ImGui::PopItemWidth();
        auto [outer_min, outer_max] = ui::end_frame_group(margin, ui::Rgba { 38, 33, 18 }.packed(),
            ui::theme::kAmber.with_alpha(170).packed(), 1.4f, ImGui::GetStyle().FrameRounding);
        // The accent bar over the frame's left edge.
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(outer_min.x + 1, outer_min.y + 1),
            ImVec2(outer_min.x + 5, outer_max.y - 1), ui::theme::kAmber.packed(), 0.0f);
    }
    ui::gap(2);
    watch_list_panel(context, snapshot);
    ui::gap(14);
    ImGui::Separator();
    recent_alerts_header(context, snapshot.recent_alerts);
    draw_alert_rows(context, snapshot);
}

} // namespace quorvel::app::panels
