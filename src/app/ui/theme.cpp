// The theme's mapping onto the toolkit's style. The palette was designed for
// a toolkit with per-state strokes; this toolkit has one border colour and
// one text colour, so the strokes that have no slot here (the hovered and
// active borders, the selection outline) are left out, and the values that
// do map are kept in the one table below.

#include "app/ui/theme.hpp"

#include <array>

namespace quorvel::app::ui {

namespace {

constexpr Rgba kInactiveFill { 28, 28, 44 };
constexpr Rgba kHoveredFill { 39, 39, 60 };
constexpr Rgba kActiveFill { 48, 44, 28 };
constexpr Rgba kSelectionFill { 245, 158, 11, 70 };

const std::array kColours {
    ThemeColour { ImGuiCol_WindowBg, theme::kPanelFill, "panel fill" },
    ThemeColour { ImGuiCol_ChildBg, { 0, 0, 0, 0 }, "scroll areas show the panel fill" },
    ThemeColour { ImGuiCol_PopupBg, theme::kWindowFill, "window fill (pop-ups, combo lists)" },
    ThemeColour { ImGuiCol_TitleBg, theme::kWindowFill, "window fill (dialog title bars)" },
    ThemeColour { ImGuiCol_TitleBgActive, kInactiveFill, "dialog title bar with focus" },
    ThemeColour { ImGuiCol_TitleBgCollapsed, theme::kWindowFill, "window fill" },
    ThemeColour {
        ImGuiCol_TableRowBgAlt, theme::kFaintBackground, "faint background (striped rows)" },
    ThemeColour { ImGuiCol_FrameBg, theme::kExtremeBackground, "extreme background (text fields)" },
    ThemeColour { ImGuiCol_FrameBgHovered, kHoveredFill, "hovered widgets: fill" },
    ThemeColour { ImGuiCol_FrameBgActive, kActiveFill, "active widgets: fill" },
    ThemeColour { ImGuiCol_TextSelectedBg, kSelectionFill, "selection fill (text)" },
    ThemeColour { ImGuiCol_Header, kSelectionFill, "selection fill (selected items)" },
    ThemeColour { ImGuiCol_HeaderHovered, kHoveredFill, "hovered widgets: fill" },
    ThemeColour { ImGuiCol_HeaderActive, kActiveFill, "active widgets: fill" },
    ThemeColour { ImGuiCol_Border, { 36, 36, 54 }, "non-interactive widgets: border stroke" },
    ThemeColour { ImGuiCol_Separator, { 36, 36, 54 }, "non-interactive widgets: border stroke" },
    ThemeColour { ImGuiCol_Text, { 217, 219, 232 }, "non-interactive widgets: foreground stroke" },
    ThemeColour { ImGuiCol_Button, kInactiveFill, "inactive widgets: weak fill (buttons)" },
    ThemeColour { ImGuiCol_ButtonHovered, kHoveredFill, "hovered widgets: weak fill" },
    ThemeColour { ImGuiCol_ButtonActive, kActiveFill, "active widgets: fill" },
    ThemeColour { ImGuiCol_ScrollbarBg, { 0, 0, 0, 0 }, "scroll bar track" },
    ThemeColour { ImGuiCol_ScrollbarGrab, kInactiveFill, "inactive widgets: fill" },
    ThemeColour { ImGuiCol_ScrollbarGrabHovered, kHoveredFill, "hovered widgets: fill" },
    ThemeColour { ImGuiCol_ScrollbarGrabActive, kActiveFill, "active widgets: fill" },
    ThemeColour { ImGuiCol_CheckMark, theme::kAmber, "amber accent (check marks)" },
    ThemeColour { ImGuiCol_SliderGrab, theme::kAmber, "amber accent" },
    ThemeColour { ImGuiCol_SliderGrabActive, theme::kAmber, "amber accent" },
    ThemeColour { ImGuiCol_NavHighlight, theme::kAmber, "selection stroke (keyboard focus)" },
};

} // namespace

// Returns the same table apply_theme writes, so a reader sees exactly the colours applied; the
// span views a static array and stays valid for the whole run.
std::span<const ThemeColour> theme_colours()
{
    return kColours;
}

void apply_theme()
{
    // Starts from a fresh dark preset rather than the current style, so anything set on the style
    // before is replaced, not layered on. The final assignment needs a current context.
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    // Each entry overwrites its slot in table order; slots the table leaves out keep the dark
    // preset's colour, and a slot listed twice would take its later entry.
    for (const ThemeColour& entry : kColours)
        style.Colors[entry.slot] = entry.colour.vec();
    // Only the window rounding comes from the theme's constants; the other radii are set here
    // alone.
    style.WindowRounding = theme::kWindowRounding;
    style.FrameRounding = 7.0f;
    style.GrabRounding = 7.0f;
    style.ChildRounding = 7.0f;
    style.PopupRounding = 6.0f;
    style.ScrollbarRounding = 7.0f;
    // gap() in text.cpp tops up from ItemSpacing.y, so with 7 here gap(10) moves the cursor down
    // 3, and any gap at 7 or below adds nothing.
    style.ItemSpacing = ImVec2(8.0f, 7.0f);
    style.WindowBorderSize = 1.0f;
    // Frames get no outline, so the border colour shows on window edges (one pixel wide) and
    // separators only.
    style.FrameBorderSize = 0.0f;
    ImGui::GetStyle() = style;
}

} // namespace quorvel::app::ui
