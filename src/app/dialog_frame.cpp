/*
 * Draws the shared frame of the dialogs over the main window. begin_dialog pushes two style
 * colours and opens a fixed, auto-sized window centred on the main viewport, and end_dialog closes
 * that window and pops both colours, so the two calls must come as a pair. Dialog titles and
 * buttons are recorded by the widget probe.
 */
#include "app/dialog_frame.hpp"

#include "app/ui/text.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/widget_probe.hpp"

#include <imgui.h>

namespace quorvel::app {

bool begin_dialog(const char* title)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::theme::kWindowFill.vec());
    ImGui::PushStyleColor(ImGuiCol_Border, ui::Rgba { 60, 60, 60 }.vec());
    bool open = ImGui::Begin(title, nullptr,
        ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove
            | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    ui::probe_window(title);
    return open;
}

void end_dialog()
{
    ImGui::End();
    // Pops the two colours begin_dialog pushed; it runs even when Begin returned false.
    ImGui::PopStyleColor(2);
}

bool dialog_button(const char* label)
{
    bool clicked = ui::button(label);
    ui::probe_item(label);
    return clicked;
}

} // namespace quorvel::app
