// The header, the status line, the advert card and the central scroll area,
// and their layout as three fixed windows that fill the main window. The
// panels never come to the front on focus, so a click on them never hides a
// dialog.

#include "app/panels.hpp"
#include "app/brand.hpp"
#include "app/frame_decisions.hpp"
#include "app/panel_slots.hpp"
#include "app/panels/text_style.hpp"
#include "app/theme.hpp"
#include "app/ui_text.hpp"
#include "app/watcher_app.hpp"
#include "app/widget_probe.hpp"
#include "build_config.hpp"
#include "core/version.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <optional>
#include <string>

namespace {

// The accent fill and the dark text drawn on it, shared by the home-page button, the paused toggle
// and the settings frame's bar.
constexpr Rgba kAmber { 251, 191, 36 };
constexpr Rgba kOnAmber { 28, 19, 5 };
// Fixed, frameless windows whose place and size draw_panels sets every frame; with no saved
// settings nothing from an earlier run overrides them, and scrolling is left to the central
// panel's child.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize
    | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus
    | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar
    | ImGuiWindowFlags_NoScrollWithMouse;

// Scales each channel by f and clamps it, keeping alpha; e.g. amber (251, 191, 36) at 1.12 gives
// (255, 213, 40) and at 0.88 gives (220, 168, 31).
Rgba shade(Rgba c, float f)
{
    auto ch = [f](int x) { return std::clamp(int(x * f), 0, 255); };
    return { ch(c.r), ch(c.g), ch(c.b), c.a };
}

std::string maker_page(std::string_view path)
{
    return std::string(kMakerSiteRoot) + std::string(path);
}

using panel_text::button_width;

// A button with its own text and fill colours, and an optional border.
bool coloured_button(
    const char* label, Rgba text, Rgba fill, std::optional<Rgba> border = std::nullopt)
{
    // The four colours are always pushed and popped together at the end; the border's size and
    // colour are pushed only with a border and popped first, so pushes and pops stay matched.
    ImGui::PushStyleColor(ImGuiCol_Text, text.vec());
    ImGui::PushStyleColor(ImGuiCol_Button, fill.vec());
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, shade(fill, 1.12f).vec());
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, shade(fill, 0.88f).vec());
    if (border) {
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Border, border->vec());
    }
    bool clicked = panel_text::button(label);
    // Called right after the button, while it is still the last item.
    probe_item(label);
    if (border) {
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
    }
    ImGui::PopStyleColor(4);
    return clicked;
}

void edge_line(float y)
{
    ImDrawList* painter = ImGui::GetWindowDrawList();
    ImVec2 pos = ImGui::GetWindowPos();
    // The full-screen clip lets the line lie on the window's outer edge, which could fall outside
    // the window's own clip; popping restores that clip for later drawing.
    painter->PushClipRectFullScreen();
    painter->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + ImGui::GetWindowWidth(), y),
        ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
    painter->PopClipRect();
}

} // namespace

void top_panel(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot)
{
    // The header, then the running dot and status, then the last poll time in grey when there is
    // one; the panel auto-resizes to this content.
    space(8);
    header_bar(app, frame);
    status_line(snapshot.status_text, snapshot.running);
    if (!snapshot.last_poll_text.empty())
        small_text(snapshot.last_poll_text, { 150, 150, 150 });
    space(4);
}

void header_bar(WatcherApp& app, Frame& frame)
{
    ImVec2 row = ImGui::GetCursorScreenPos();
    // The brand mark: display only, it reacts to no click.
    ImGui::Dummy(ImVec2(32, 32));
    paint_brand_mark(ImGui::GetWindowDrawList(), row, ImVec2(row.x + 32, row.y + 32));
    ImGui::SameLine(0.0f, 2.0f + 8.0f);

    // The title block: brand and version on one row, the slogan under it.
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 0));
    ImVec2 brand = text_size("토링이", 18.0f);
    sized_text("토링이", 18.0f, theme::kStrongText);
    ImGui::SameLine();
    std::string version = fmt::format("v{}", kRunningVersion);
    // Measured at its own size so the offset below can be the brand's height less the version's.
    ImVec2 version_size = text_size(version, 10.5f);
    // The version sits on the brand's baseline.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + brand.y - version_size.y - 1.0f);
    sized_text(version, 10.5f, { 130, 130, 130 });
    sized_text("싸면 토링한다, 토링.", 10.5f, { 150, 150, 150 });
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // At least the mark's 32 pixels, or the title block's height when taller; the buttons are
    // centred in this row.
    float row_height = std::max(32.0f, ImGui::GetItemRectSize().y);

    header_buttons(app, frame, row.y, row_height);
    // The buttons moved the cursor; it is put back under the row, and the empty item makes the
    // window count that spot in its size.
    ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + row_height));
    ImGui::Dummy(ImVec2(0, 0));
}

void header_buttons(WatcherApp& app, Frame& frame, float row_top, float row_height)
{
    // Laid out from the right edge: the first button is the rightmost.
    const ImGuiStyle& style = ImGui::GetStyle();
    // The content region's right edge in screen coordinates, where the right-to-left layout
    // starts.
    float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    float height = ImGui::GetFrameHeight();
    // Centres frame-height buttons in the row; e.g. a 40-pixel row and 24-pixel buttons put their
    // top 8 pixels below the row's top.
    float top = row_top + (row_height - height) / 2;

    float x = right - button_width("홈페이지");
    ImGui::SetCursorScreenPos(ImVec2(x, top));
    if (coloured_button("홈페이지", kOnAmber, kAmber))
        app.services.open_url(maker_page("/watch"));
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("토링이 소개 페이지를 엽니다");

    float settings_width = button_width("설정");
    x -= style.ItemSpacing.x + settings_width;
    ImVec2 label = ImGui::CalcTextSize("설정");
    const ImVec2 padding = theme::kButtonPadding;
    // The selectable has no frame of its own, so it is placed and sized to match the buttons: its
    // label is centred where a button's would be, with the theme's padding above and below.
    ImGui::SetCursorScreenPos(ImVec2(x, top + (height - label.y) / 2 - padding.y));
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    bool settings_clicked = ImGui::Selectable(
        "설정", app.settings_open, 0, ImVec2(settings_width, label.y + padding.y * 2));
    ImGui::PopStyleVar();
    if (settings_clicked) {
        // The selectable shows settings_open as its selected state, so toggling it here changes
        // its look on the next frame, which the repaint asks for at once.
        app.settings_open = !app.settings_open;
        frame.commands.request_repaint(0);
    }
    probe_item("설정");

    // The label and colours follow the state read now: paused shows the amber start button,
    // running the green one with a translucent border.
    bool paused = app.flags->paused.load();
    const char* toggle = paused ? "감시 시작" : "감시 중지";
    x -= style.ItemSpacing.x + button_width(toggle);
    ImGui::SetCursorScreenPos(ImVec2(x, top));
    bool clicked = paused
        ? coloured_button(toggle, kOnAmber, kAmber)
        : coloured_button(toggle, { 110, 231, 183 }, { 20, 43, 34 }, Rgba { 52, 211, 153, 110 });
    if (clicked) {
        // The result of toggle_pause on the shared flags is handed to set_toggle_text.
        app.set_toggle_text(toggle_pause(*app.flags));
        frame.commands.request_repaint(0);
    }
}

void status_line(const std::string& status_text, bool running)
{
    // Narrows the gap between the dot and the text to 5 pixels, keeping the vertical spacing.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(5, ImGui::GetStyle().ItemSpacing.y));
    if (running)
        ImGui::TextColored(Rgba { 52, 211, 153 }.vec(), "●");
    else
        ImGui::TextColored(Rgba { 120, 120, 120 }.vec(), "○");
    ImGui::SameLine();
    // An empty status text shows a placeholder instead.
    const std::string& text = status_text.empty() ? std::string("준비 중…") : status_text;
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleVar();
}

void advert_panel(WatcherApp& app)
{
    space(6);
    // At least one pixel, as the invisible button needs a non-zero size.
    float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImVec2 min = ImGui::GetCursorScreenPos();
    // The invisible button takes the 64-pixel card's place, its clicks and its hover; the card is
    // painted over it afterwards.
    bool clicked = ImGui::InvisibleButton("##advert", ImVec2(width, 64));
    probe_item("포롱이");
    bool hovered = ImGui::IsItemHovered();
    ImVec2 max(min.x + width, min.y + 64);
    const float left = min.x;
    const float top = min.y;
    const float right = max.x;
    const float centre = (min.y + max.y) / 2;

    ImDrawList* painter = ImGui::GetWindowDrawList();
    // Clipped to the card so no text or shape spills past it.
    painter->PushClipRect(min, max, true);
    painter->AddRectFilled(min, max, Rgba { 228, 233, 255 }.packed(), 14.0f);
    painter->AddRect(min, max, (hovered ? Rgba { 129, 140, 248 } : Rgba { 199, 210, 254 }).packed(),
        14.0f, 0, 1.0f);
    // A translucent white wash over the upper half, rounded only at the top to follow the card's
    // corners.
    painter->AddRectFilled(min, ImVec2(right, centre), IM_COL32(255, 255, 255, 70), 14.0f,
        ImDrawFlags_RoundCornersTop);
    // A 40-pixel emblem centred 34 pixels from the left edge and 2 below the middle.
    paint_macro_emblem(
        painter, ImVec2(left + 34 - 20, centre + 2 - 20), ImVec2(left + 34 + 20, centre + 2 + 20));
    anchored_text(
        painter, ImVec2(left + 58, top + 13), HAnchor::Left, "포롱!", 10.0f, { 245, 158, 11 });
    anchored_text(painter, ImVec2(left + 78, centre - 10), HAnchor::Left, "왼손은 거들 뿐.", 16.5f,
        { 49, 46, 129 });
    anchored_text(painter, ImVec2(left + 78, centre + 11), HAnchor::Left,
        "그 왼손, 포롱이한테 맡겨!", 11.5f, { 79, 70, 229 });
    // The badge is a 52 by 20 pill centred 40 pixels from the right edge and 11 above the middle.
    ImVec2 badge(right - 40, centre - 11);
    painter->AddRectFilled(ImVec2(badge.x - 26, badge.y - 10), ImVec2(badge.x + 26, badge.y + 10),
        Rgba { 99, 102, 241 }.packed(), 10.0f);
    anchored_text(painter, badge, HAnchor::Centre, "포롱이", 11.0f, { 255, 255, 255 });
    anchored_text(painter, ImVec2(right - 14, centre + 12), HAnchor::Right,
        hovered ? "보러가기 >" : "보러가기", 11.0f, { 79, 70, 229 });
    painter->PopClipRect();

    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("포롱이(매크로) 페이지를 엽니다");
    }
    if (clicked)
        app.services.open_url(maker_page("/macro"));
    space(6);
}

void central_panel(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot)
{
    // A zero size makes the child take all the central window's space; the window itself has no
    // scrollbar, so this child is where the content scrolls.
    ImGui::BeginChild("##central_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_None);
    central_content(app, frame, snapshot);
    ImGui::EndChild();
}

void central_content(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot)
{
    space(4);
    if (app.settings_open) {
        // The group frame, with its margin inside the border on every side:
        // its fill and border are painted under the content once its size
        // is known.
        const ImVec2 margin(12, 10);
        // Begun before and ended after the form so the frame's size is the form's drawn size plus
        // the margin.
        panel_text::begin_frame_group(margin);
        ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
        watch_form_section(app, frame, snapshot);
        ImGui::PopItemWidth();
        auto [outer_min, outer_max]
            = panel_text::end_frame_group(margin, Rgba { 38, 33, 18 }.packed(),
                Rgba { 251, 191, 36, 170 }.packed(), 1.4f, ImGui::GetStyle().FrameRounding);
        // The accent bar over the frame's left edge.
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(outer_min.x + 1, outer_min.y + 1),
            ImVec2(outer_min.x + 5, outer_max.y - 1), kAmber.packed(), 0.0f);
    }
    space(2);
    // The watch list, the separator and the alerts follow whether or not the settings are open.
    watch_list(app, frame, snapshot);
    space(14);
    ImGui::Separator();
    recent_alerts_header(app, frame, snapshot);
    alert_rows(app, frame, snapshot);
}

void draw_panels(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 origin = viewport->WorkPos;
    const ImVec2 size = viewport->WorkSize;

    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 2));

    // Top and bottom panels are as tall as their content (at least 20).
    ImGui::SetNextWindowPos(origin);
    // Equal minimum and maximum widths pin the panel to the work area's width.
    ImGui::SetNextWindowSizeConstraints(ImVec2(size.x, 20), ImVec2(size.x, FLT_MAX));
    if (ImGui::Begin("##top_panel", nullptr, kPanelFlags | ImGuiWindowFlags_AlwaysAutoResize)) {
        top_panel(app, frame, snapshot);
        // A separator half a pixel above the panel's bottom edge.
        edge_line(ImGui::GetWindowPos().y + ImGui::GetWindowHeight() - 0.5f);
    }
    // Read after Begin, even when it returned false, so the central panel is placed from this
    // frame's heights.
    app.top_height_ = ImGui::GetWindowHeight();
    ImGui::End();

    // The pivot (0, 1) anchors the panel's bottom-left corner to the work area's bottom, so it
    // grows upward with its content.
    ImGui::SetNextWindowPos(ImVec2(origin.x, origin.y + size.y), ImGuiCond_Always, ImVec2(0, 1));
    ImGui::SetNextWindowSizeConstraints(ImVec2(size.x, 20), ImVec2(size.x, FLT_MAX));
    if (ImGui::Begin("##bottom_panel", nullptr, kPanelFlags | ImGuiWindowFlags_AlwaysAutoResize)) {
        advert_panel(app);
        // Here the separator sits on the panel's top edge, against the central panel.
        edge_line(ImGui::GetWindowPos().y + 0.5f);
    }
    app.bottom_height_ = ImGui::GetWindowHeight();
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(origin.x, origin.y + app.top_height_));
    // The space left between the two panels, never negative when they together outgrow the window.
    ImGui::SetNextWindowSize(
        ImVec2(size.x, std::max(0.0f, size.y - app.top_height_ - app.bottom_height_)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    if (ImGui::Begin("##central_panel", nullptr, kPanelFlags))
        central_panel(app, frame, snapshot);
    ImGui::End();
    // The three pushes from the start and the central panel's padding.
    ImGui::PopStyleVar(4);
}
