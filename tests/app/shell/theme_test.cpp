// The theme's values as the toolkit's style holds them after apply_theme.

#include "app/ui/font_book.hpp"
#include "app/ui/korean_font.hpp"
#include "app/ui/theme.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <set>
#include <string_view>

namespace quorvel::app::shell {

namespace {

class Theme : public ::testing::Test {
protected:
    void SetUp() override { ImGui::CreateContext(); }
    void TearDown() override { ImGui::DestroyContext(); }
};

std::array<int, 4> bytes(const ImVec4& c)
{
    auto b = [](float x) { return int(x * 255.0f + 0.5f); };
    return { b(c.x), b(c.y), b(c.z), b(c.w) };
}

} // namespace

TEST_F(Theme, maps_the_palette_onto_the_style)
{
    ui::apply_theme();
    const ImGuiStyle& style = ImGui::GetStyle();
    struct Case {
        ImGuiCol slot;
        std::array<int, 4> want;
    };
    // The designed values: panel fill, window fill, faint and extreme
    // backgrounds, the text colours, the widget states and the selection.
    const Case cases[] = {
        { ImGuiCol_WindowBg, { 13, 13, 22, 255 } },
        { ImGuiCol_PopupBg, { 19, 19, 31, 255 } },
        { ImGuiCol_TableRowBgAlt, { 23, 23, 37, 255 } },
        { ImGuiCol_FrameBg, { 8, 8, 16, 255 } },
        { ImGuiCol_Text, { 217, 219, 232, 255 } },
        { ImGuiCol_Border, { 36, 36, 54, 255 } },
        { ImGuiCol_Button, { 28, 28, 44, 255 } },
        { ImGuiCol_ButtonHovered, { 39, 39, 60, 255 } },
        { ImGuiCol_ButtonActive, { 48, 44, 28, 255 } },
        { ImGuiCol_TextSelectedBg, { 245, 158, 11, 70 } },
        { ImGuiCol_Header, { 245, 158, 11, 70 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytes(style.Colors[c.slot]), c.want) << ImGui::GetStyleColorName(c.slot);
    EXPECT_EQ(style.WindowRounding, 10.0f);
    EXPECT_EQ(style.FrameRounding, 7.0f);
    EXPECT_EQ(style.PopupRounding, 6.0f);
    EXPECT_EQ(style.ItemSpacing.x, 8.0f);
    EXPECT_EQ(style.ItemSpacing.y, 7.0f);
    // The button margin is the buttons' own; every other framed widget keeps
    // the toolkit's frame padding.
    EXPECT_EQ(style.FramePadding.x, ImGuiStyle().FramePadding.x);
    EXPECT_EQ(style.FramePadding.y, ImGuiStyle().FramePadding.y);
    EXPECT_EQ(ui::theme::kButtonPadding.x, 12.0f);
    EXPECT_EQ(ui::theme::kButtonPadding.y, 5.0f);
}

TEST_F(Theme, every_table_entry_reaches_its_slot_once)
{
    ui::apply_theme();
    std::set<int> slots;
    for (const ui::ThemeColour& entry : ui::theme_colours()) {
        EXPECT_TRUE(slots.insert(entry.slot).second)
            << "slot mapped twice: " << ImGui::GetStyleColorName(entry.slot);
        EXPECT_EQ(bytes(ImGui::GetStyle().Colors[entry.slot]),
            (std::array<int, 4> { entry.colour.r, entry.colour.g, entry.colour.b, entry.colour.a }))
            << entry.role;
    }
}

TEST_F(Theme, korean_font_covers_hangul_and_the_status_symbols)
{
    ui::install_korean_font();
    ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
    const ui::AppFonts& fonts = ui::app_fonts();
    ASSERT_NE(fonts.body, nullptr);
    // Every non-ASCII character the window's own texts draw: status lines,
    // watch summaries, alert titles, hints and the cut-text ellipsis.
    for (char16_t c : std::u16string_view(u"감각ㄱ●○…—‘’“”·×≤≥→▲▼"))
        EXPECT_NE(fonts.body->FindGlyphNoFallback(ImWchar(c)), nullptr) << int(c);
    // A rare syllable is baked once a text holds it.
    EXPECT_EQ(fonts.body->FindGlyphNoFallback(u'힣'), nullptr);
    ui::font_book::window_fonts().note(
        ui::font_book::Family::Proportional, ui::kBodyFontSize, "힣");
    ASSERT_TRUE(ui::rebuild_fonts_if_wanted());
    EXPECT_NE(ui::app_fonts().body->FindGlyphNoFallback(u'힣'), nullptr);
    // The heading sizes are baked when a frame draws them, not up front.
    EXPECT_EQ(ui::app_fonts().body->FontSize, ui::kBodyFontSize);
    EXPECT_EQ(ui::font_book::window_fonts().baked().size(), 1u);
}

} // namespace quorvel::app::shell
