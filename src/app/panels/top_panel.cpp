// The header of the main window: the brand mark, the title block, the
// buttons at its right end, the status line and the time of the last poll.

#include "app/panels/top_panel.hpp"

#include "app/panels/maker_page.hpp"
#include "app/ui/brand.hpp"
#include "app/ui/text.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/widget_probe.hpp"
#include "core/version.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>

namespace quorvel::app::panels {

namespace {

ui::Rgba shade(ui::Rgba c, float f)
{
    // Scales one channel and clamps it to 0..255; for example, 240 × 1.12 = 268 is clamped to 255.
    // Alpha is left unscaled.
    auto ch = [f](int x) { return std::clamp(int(x * f), 0, 255); };
    return { ch(c.r), ch(c.g), ch(c.b), c.a };
}

// A button with its own text and fill colours, and an optional border.
bool coloured_button(
    const char* label, ui::Rgba text, ui::Rgba fill, std::optional<ui::Rgba> border = std::nullopt)
{
    // Hovered is drawn 12% lighter and pressed 12% darker than the fill.
    ImGui::PushStyleColor(ImGuiCol_Text, text.vec());
    ImGui::PushStyleColor(ImGuiCol_Button, fill.vec());
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, shade(fill, 1.12f).vec());
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, shade(fill, 0.88f).vec());
    if (border) {
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Border, border->vec());
    }
    bool clicked = ui::button(label);
    ui::probe_item(label);
    // The border colour and border size, pushed last, are popped first, then the four colours.
    if (border) {
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
    }
    ImGui::PopStyleColor(4);
    return clicked;
}

} // namespace

void top_panel(const MainPanels& panels)
{
    const StatusSnapshot& snapshot = panels.snapshot;
    // Draws the header bar, then the status line, then the poll time only when there is one, with
    // 8 above and 4 below.
    ui::gap(8);
    header_bar(panels);
    status_line(snapshot.status_text, snapshot.running);
    if (!snapshot.last_poll_text.empty())
        ui::fine_print(snapshot.last_poll_text, { 150, 150, 150 });
    ui::gap(4);
}

void header_bar(const MainPanels& panels)
{
    ImVec2 row = ImGui::GetCursorScreenPos();
    // The brand mark: display only, it reacts to no click.
    ImGui::Dummy(ImVec2(32, 32));
    ui::paint_brand_mark(ImGui::GetWindowDrawList(), row, ImVec2(row.x + 32, row.y + 32));
    // A gap of 10 after the 32-square mark.
    ImGui::SameLine(0.0f, 2.0f + 8.0f);

    // The title block: brand and version on one row, the slogan under it.
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 0));
    ImVec2 brand = ui::text_size("토링이", 18.0f);
    ui::sized_text("토링이", 18.0f, ui::theme::kStrongText);
    ImGui::SameLine();
    std::string version = fmt::format("v{}", kRunningVersion);
    ImVec2 version_size = ui::text_size(version, 10.5f);
    // The version sits on the brand's baseline.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + brand.y - version_size.y - 1.0f);
    ui::sized_text(version, 10.5f, { 130, 130, 130 });
    ui::sized_text("싸면 토링한다, 토링.", 10.5f, { 150, 150, 150 });
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // The row is at least as tall as the mark, or taller if the title block is taller.
    float row_height = std::max(32.0f, ImGui::GetItemRectSize().y);

    header_buttons(panels, row.y, row_height);
    // The buttons moved the cursor, so it is put back at the row's left edge just below the row.
    // The Dummy then submits an item there so the layout counts the move.
    ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + row_height));
    ImGui::Dummy(ImVec2(0, 0));
}

void header_buttons(const MainPanels& panels, float row_top, float row_height)
{
    const form_model::PanelContext& context = panels.context;
    // Laid out from the right edge: the first button is the rightmost.
    const ImGuiStyle& style = ImGui::GetStyle();
    float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    float height = ImGui::GetFrameHeight();
    // Buttons are centred vertically in the row: with a row 40 high and a frame 24 high, they
    // start 8 down.
    float top = row_top + (row_height - height) / 2;

    float x = right - ui::button_width("홈페이지");
    ImGui::SetCursorScreenPos(ImVec2(x, top));
    if (coloured_button("홈페이지", ui::theme::kOnAmber, ui::theme::kAmber))
        context.open_url(maker_page("/watch"));
    if (ImGui::IsItemHovered())
        ui::tooltip("토링이 소개 페이지를 엽니다");

    float settings_width = ui::button_width("설정");
    x -= style.ItemSpacing.x + settings_width;
    ImVec2 label = ImGui::CalcTextSize("설정");
    const ImVec2 padding = ui::theme::kButtonPadding;
    // The Selectable has no frame padding of its own, so it is placed and sized to sit where a
    // button of frame height would.
    ImGui::SetCursorScreenPos(ImVec2(x, top + (height - label.y) / 2 - padding.y));
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    bool settings_clicked = ImGui::Selectable(
        "설정", context.settings_open, 0, ImVec2(settings_width, label.y + padding.y * 2));
    ImGui::PopStyleVar();
    if (settings_clicked) {
        // Clicking toggles the section open or shut and asks for a repaint so the change shows at
        // once.
        context.settings_open = !context.settings_open;
        context.request_repaint();
    }
    ui::probe_item("설정");

    // Read from the shared flag each frame. The label and colours show the action a click
    // performs: amber to start, green-tinted with a border to stop.
    bool paused = context.flags.paused.load();
    const char* toggle = paused ? "감시 시작" : "감시 중지";
    x -= style.ItemSpacing.x + ui::button_width(toggle);
    ImGui::SetCursorScreenPos(ImVec2(x, top));
    bool clicked = paused ? coloured_button(toggle, ui::theme::kOnAmber, ui::theme::kAmber)
                          : coloured_button(toggle, { 110, 231, 183 }, { 20, 43, 34 },
                              ui::Rgba { 52, 211, 153, 110 });
    if (clicked) {
        // With no `toggle_pause` callback a click only repaints.
        if (panels.toggle_pause)
            panels.toggle_pause();
        context.request_repaint();
    }
}

void status_line(const std::string& status_text, bool running)
{
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(5, ImGui::GetStyle().ItemSpacing.y));
    // A filled dot while running, a hollow grey one otherwise.
    if (running)
        ImGui::TextColored(ui::Rgba { 52, 211, 153 }.vec(), "●");
    else
        ImGui::TextColored(ui::Rgba { 120, 120, 120 }.vec(), "○");
    ImGui::SameLine();
    // An empty status shows a placeholder text instead.
    const std::string& text = status_text.empty() ? std::string("준비 중…") : status_text;
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleVar();
}

} // namespace quorvel::app::panels
