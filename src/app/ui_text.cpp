/*
 * Draws text at the design's named sizes using the font book's font for each size, falling back to
 * the current font when the book has none, and adds a helper for vertical spacing. Every sizing or
 * drawing call goes through font_for, so each text's characters are noted with the book before any
 * glyph is needed. text_size, sized_text and anchored_text measure and paint with the same font
 * and size, so the space a text is given matches what is painted.
 */
#include "app/ui_text.hpp"

#include "app/panels/font_book.hpp"

#include <imgui_internal.h>

#include <cfloat>

ImFont* font_for(std::string_view text, float size)
{
    // The font baked at the size, which is asked for (with the text's
    // characters) when the atlas lacks it; the current font without a book.
    auto& book = font_book::window_fonts();
    book.note(font_book::Family::Proportional, size, text);
    ImFont* font = book.font(font_book::Family::Proportional, size);
    return font != nullptr ? font : ImGui::GetFont();
}

ImVec2 text_size(std::string_view text, float size)
{
    // A wrap width of 0 turns wrapping off, so this is the one-line width; only explicit line
    // breaks add height.
    return font_for(text, size)
        ->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void sized_text(std::string_view text, float size, Rgba colour)
{
    ImVec2 extent = text_size(text, size);
    // The position is read before Dummy, because Dummy moves the cursor past the reserved extent;
    // the text is then painted into the space it reserved.
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(extent);
    ImGui::GetWindowDrawList()->AddText(
        font_for(text, size), size, at, colour.packed(), text.data(), text.data() + text.size());
}

void small_text(std::string_view text, Rgba colour, bool wrap)
{
    ImFont* font = font_for(text, kSmallFontSize);
    // The scale brings the font's baked size to the small size: a font baked at 11 keeps 1.0, a
    // 14-pixel fallback gets 11/14 ≈ 0.786. The old scale is restored afterwards, so other users
    // of the font are unaffected.
    float saved = font->Scale;
    font->Scale = kSmallFontSize / font->FontSize;
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour.vec());
    // 0 wraps at the window's content edge; -1 turns wrapping off.
    ImGui::PushTextWrapPos(wrap ? 0.0f : -1.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    font->Scale = saved;
    ImGui::PopFont();
}

void strong_text(std::string_view text)
{
    // This text is drawn with the current font rather than through font_for, so its characters are
    // noted separately.
    font_book::window_fonts().note_current(text);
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
    // For a 40×14 extent right-anchored at (100, 50), the text is painted at (60, 43).
    painter->AddText(font_for(text, size), size, ImVec2(x, anchor.y - extent.y / 2),
        colour.packed(), text.data(), text.data() + text.size());
}

void space(float points)
{
    // Neighbouring items are already one item spacing apart; the space tops
    // that gap up to `points`.
    float extra = points - ImGui::GetStyle().ItemSpacing.y;
    // With an item spacing of 4, space(12) adds 8; a request at or below the spacing adds nothing.
    if (extra > 0.0f)
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + extra);
}
