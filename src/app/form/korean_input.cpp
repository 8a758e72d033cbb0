#include "app/form/korean_input.hpp"

#include <SDL.h>
#include <imgui_internal.h>

#include <cfloat>

namespace quorvel::app::form {

namespace {

// Main thread only, as the toolkit.
std::optional<TextCursorRect> cursor_rect;
std::string composing;

} // namespace

void prepare_korean_text_input()
{
    SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "1");
}

void ime_set_input_screen_pos(int x, int y)
{
    // ImGui gives the top left of the cursor's line (one point to its
    // left); SDL wants the rectangle the candidate window must not cover.
    int line = ImGui::GetCurrentContext() != nullptr ? static_cast<int>(ImGui::GetFontSize()) : 16;
    SDL_Rect rect { x, y, 1, line };
    SDL_SetTextInputRect(&rect);
    cursor_rect = TextCursorRect { x, y, line };
}

void install_ime_position_callback(ImGuiIO& io)
{
    io.ImeSetInputScreenPosFn = ime_set_input_screen_pos;
}

std::optional<TextCursorRect> text_cursor_rect()
{
    return cursor_rect;
}

void set_composition(std::string text)
{
    composing = std::move(text);
}

const std::string& composition()
{
    return composing;
}

void draw_composition()
{
    if (composing.empty() || !ImGui::IsItemActive())
        return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The field just drawn put its cursor here: one point left of the
    // cursor, at the top of its line.
    ImVec2 at(g.PlatformImePos.x + 1.0f, g.PlatformImePos.y);
    if (at.x == FLT_MAX)
        return;
    const char* begin = composing.c_str();
    const char* end = begin + composing.size();
    ImVec2 size = ImGui::CalcTextSize(begin, end);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), true);
    // The composition covers the text after the cursor while it lasts, on
    // the field's own fill, so it reads as one piece with the text before.
    draw->AddRectFilled(
        at, ImVec2(at.x + size.x, at.y + size.y), ImGui::GetColorU32(ImGuiCol_FrameBg));
    draw->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), begin, end);
    float underline = at.y + size.y - 1.0f;
    draw->AddLine(ImVec2(at.x, underline), ImVec2(at.x + size.x, underline),
        ImGui::GetColorU32(ImGuiCol_Text), 1.0f);
    draw->PopClipRect();
}

} // namespace quorvel::app::form
