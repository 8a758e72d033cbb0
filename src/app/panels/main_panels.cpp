// The main window's layout: three fixed windows that fill it, the header at
// the top, the advert card at the bottom and the central scroll area between
// them. The panels never come to the front on focus, so a click on them
// never hides a dialog.

#include "app/panels/main_panels.hpp"

#include "app/panels/advert_panel.hpp"
#include "app/panels/central_panel.hpp"
#include "app/panels/top_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

namespace quorvel::app::panels {

namespace {

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize
    | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus
    | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar
    | ImGuiWindowFlags_NoScrollWithMouse;

void edge_line(float y)
{
    ImDrawList* painter = ImGui::GetWindowDrawList();
    ImVec2 pos = ImGui::GetWindowPos();
    painter->PushClipRectFullScreen();
    painter->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + ImGui::GetWindowWidth(), y),
        ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
    painter->PopClipRect();
}

} // namespace

void draw_panels(const MainPanels& panels, PanelHeights& heights)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 origin = viewport->WorkPos;
    const ImVec2 size = viewport->WorkSize;

    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 2));

    // Top and bottom panels are as tall as their content (at least 20).
    ImGui::SetNextWindowPos(origin);
    ImGui::SetNextWindowSizeConstraints(ImVec2(size.x, 20), ImVec2(size.x, FLT_MAX));
    if (ImGui::Begin("##top_panel", nullptr, kPanelFlags | ImGuiWindowFlags_AlwaysAutoResize)) {
        top_panel(panels);
        edge_line(ImGui::GetWindowPos().y + ImGui::GetWindowHeight() - 0.5f);
    }
    heights.top = ImGui::GetWindowHeight();
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(origin.x, origin.y + size.y), ImGuiCond_Always, ImVec2(0, 1));
    ImGui::SetNextWindowSizeConstraints(ImVec2(size.x, 20), ImVec2(size.x, FLT_MAX));
    if (ImGui::Begin("##bottom_panel", nullptr, kPanelFlags | ImGuiWindowFlags_AlwaysAutoResize)) {
        advert_panel(panels.context);
        edge_line(ImGui::GetWindowPos().y + 0.5f);
    }
    heights.bottom = ImGui::GetWindowHeight();
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(origin.x, origin.y + heights.top));
    ImGui::SetNextWindowSize(ImVec2(size.x, std::max(0.0f, size.y - heights.top - heights.bottom)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    if (ImGui::Begin("##central_panel", nullptr, kPanelFlags))
        central_panel(panels.context, panels.snapshot);
    ImGui::End();
    ImGui::PopStyleVar(4);
}

} // namespace quorvel::app::panels
