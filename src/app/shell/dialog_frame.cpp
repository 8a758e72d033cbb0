#include "app/shell/dialog_frame.hpp"

#include "app/ui/text.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/widget_probe.hpp"

#include <imgui.h>

#include <algorithm>

namespace quorvel::app::shell {

namespace {

// Space kept free between a dialog and each edge of the window.
constexpr float kDialogMargin = 16.0f;
// The widest a dialog's text runs in a large window.
constexpr float kDialogTextWidth = 420.0f;
// The notes' colour.
constexpr ui::Rgba kNotesColour { 170, 170, 170 };
// The fewest lines of notes shown when the window is very low.
constexpr float kMinNoteLines = 3.0f;

void probe_last_item(std::string_view label)
{
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    ui::probe_area(label, ui::ProbeRect { min.x, min.y, max.x, max.y });
}

} // namespace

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
    ImVec2 at = ImGui::GetWindowPos();
    ImVec2 size = ImGui::GetWindowSize();
    ui::probe_area(title, ui::ProbeRect { at.x, at.y, at.x + size.x, at.y + size.y });
    return open;
}

void end_dialog()
{
    ImGui::End();
    ImGui::PopStyleColor(2);
}

float dialog_text_width()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    float room = ImGui::GetMainViewport()->WorkSize.x
        - 2.0f * (kDialogMargin + style.WindowPadding.x + style.WindowBorderSize);
    return std::clamp(room, 10.0f * ImGui::GetFontSize(), kDialogTextWidth);
}

void dialog_heading(std::string_view text)
{
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + dialog_text_width());
    ui::strong_text(text);
    ImGui::PopTextWrapPos();
}

void dialog_notes(std::string_view notes, float gap_after)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = dialog_text_width();
    // What follows the notes: the gap, a row of buttons at the body size,
    // and the dialog's lower padding and border.
    const float after = gap_after + ImGui::GetFontSize() + 2.0f * ui::theme::kButtonPadding.y
        + style.WindowPadding.y + style.WindowBorderSize;
    const float room = ImGui::GetMainViewport()->WorkSize.y - 2.0f * kDialogMargin
        - ImGui::GetCursorPosY() - after;

    ui::ScopedTextSize small(ui::kSmallFontSize);
    ImGui::PushStyleColor(ImGuiCol_Text, kNotesColour.vec());
    const ImVec2 extent
        = ImGui::CalcTextSize(notes.data(), notes.data() + notes.size(), false, width);
    if (extent.y <= room) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        ui::text(notes);
        ImGui::PopTextWrapPos();
    } else {
        // The scroll bar has a column of its own beside the lines.
        const float height = std::max(room, kMinNoteLines * ImGui::GetTextLineHeight());
        ImGui::BeginChild("##notes", ImVec2(width + style.ScrollbarSize, height), false,
            ImGuiWindowFlags_AlwaysVerticalScrollbar);
        ImGui::PushTextWrapPos(0.0f);
        ui::text(notes);
        ImGui::PopTextWrapPos();
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();
    probe_last_item("업데이트 내용");
    ui::probe_fit("업데이트 내용", extent.x, width);
}

bool dialog_button(const char* label)
{
    bool clicked = ui::button(label);
    ui::probe_item(label);
    return clicked;
}

} // namespace quorvel::app::shell
