#include "app/ui_text.hpp"

#include <imgui_internal.h>

#include <cfloat>

ImFont* font_for(std::string_view text, float size)
{
    const AppFonts& fonts = app_fonts();
    ImFont* body = fonts.body != nullptr ? fonts.body : ImGui::GetFont();
    if (size < 16.0f || fonts.heading == nullptr || fonts.heading == body)
        return body;
    // The heading font holds only some glyphs: use it when it has them all.
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        unsigned int c = 0;
        int n = ImTextCharFromUtf8(&c, at, end);
        if (n <= 0)
            break;
        at += n;
        if (fonts.heading->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr)
            return body;
    }
    return fonts.heading;
}

ImVec2 text_size(std::string_view text, float size)
{
    return font_for(text, size)
        ->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void sized_text(std::string_view text, float size, Rgba colour)
{
    ImVec2 extent = text_size(text, size);
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(extent);
    ImGui::GetWindowDrawList()->AddText(
        font_for(text, size), size, at, colour.packed(), text.data(), text.data() + text.size());
}

void small_text(std::string_view text, Rgba colour, bool wrap)
{
    ImGui::SetWindowFontScale(kSmallFontSize / kBodyFontSize);
    ImGui::PushStyleColor(ImGuiCol_Text, colour.vec());
    ImGui::PushTextWrapPos(wrap ? 0.0f : -1.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::SetWindowFontScale(1.0f);
}

void strong_text(std::string_view text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, theme::kStrongText.vec());
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

void anchored_text(
    ImDrawList* painter, ImVec2 anchor, HAnchor h, std::string_view text, float size, Rgba colour)
{
    ImVec2 extent = text_size(text, size);
    float x = anchor.x;
    if (h == HAnchor::Centre)
        x -= extent.x / 2;
    else if (h == HAnchor::Right)
        x -= extent.x;
    painter->AddText(font_for(text, size), size, ImVec2(x, anchor.y - extent.y / 2),
        colour.packed(), text.data(), text.data() + text.size());
}

void space(float points)
{
    // Neighbouring items are already one item spacing apart; the space tops
    // that gap up to `points`.
    float extra = points - ImGui::GetStyle().ItemSpacing.y;
    if (extra > 0.0f)
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + extra);
}
