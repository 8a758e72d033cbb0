#include "app/panels/text_style.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace panel_text {

ImVec4 rgb(int r, int g, int b, int a)
{
    return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

ScopedTextSize::ScopedTextSize(float points, font_book::Family family)
{
    // The font baked at the size; until the atlas has it (and in windows
    // without a font book) the nearest font scaled. Any earlier scaling of
    // this scope's parent is replaced, not compounded.
    font_ = font_book::window_fonts().font(family, points);
    if (font_ == nullptr)
        font_ = ImGui::GetFont();
    saved_scale_ = font_->Scale;
    font_->Scale = points / font_->FontSize;
    ImGui::PushFont(font_);
}

ScopedTextSize::~ScopedTextSize()
{
    font_->Scale = saved_scale_;
    ImGui::PopFont();
}

float body_text_size()
{
    return ImGui::GetDefaultFont()->FontSize;
}

void note_text(std::string_view content)
{
    font_book::window_fonts().note_current(content);
}

void text(std::string_view content)
{
    note_text(content);
    ImGui::TextUnformatted(content.data(), content.data() + content.size());
}

void colored_text(std::string_view content, const ImVec4& color)
{
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    text(content);
    ImGui::PopStyleColor();
}

void strong_text(std::string_view content)
{
    colored_text(content, kStrongTextColor);
}

void weak_text(std::string_view content)
{
    colored_text(content, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
}

void small_text(std::string_view content, const ImVec4& color)
{
    ScopedTextSize small(body_text_size() * kSmallTextScale);
    colored_text(content, color);
}

void small_wrapped_text(std::string_view content, const ImVec4& color)
{
    ScopedTextSize small(body_text_size() * kSmallTextScale);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::PushTextWrapPos(0.0f);
    text(content);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void caption(std::string_view content)
{
    ImGui::AlignTextToFramePadding();
    text(content);
}

void space(float points)
{
    ImGui::Dummy(ImVec2(0.0f, points));
}

void hover_text(const char* content)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", content);
}

std::string ellipsize(std::string_view content, float width)
{
    auto measure
        = [](std::string_view s) { return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x; };
    if (measure(content) <= width)
        return std::string(content);
    static constexpr std::string_view kEllipsis = "…";
    float room = width - measure(kEllipsis);
    std::size_t end = content.size();
    while (end > 0) {
        // Step back one whole UTF-8 character.
        do
            --end;
        while (end > 0 && (static_cast<unsigned char>(content[end]) & 0xC0) == 0x80);
        if (measure(content.substr(0, end)) <= room)
            break;
    }
    return std::string(content.substr(0, end)) + std::string(kEllipsis);
}

namespace {
// Where the open frame groups began (they may nest).
ImVector<ImVec2> frame_group_starts;
} // namespace

void begin_frame_group(ImVec2 margin)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Content on the upper channel, the frame drawn later on the lower one.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    ImVec2 start = ImGui::GetCursorScreenPos();
    frame_group_starts.push_back(start);
    ImGui::SetCursorScreenPos(ImVec2(start.x + margin.x, start.y + margin.y));
    ImGui::BeginGroup();
}

std::pair<ImVec2, ImVec2> end_frame_group(
    ImVec2 margin, ImU32 fill, ImU32 border, float border_width, float rounding)
{
    ImGui::EndGroup();
    ImVec2 inner_max = ImGui::GetItemRectMax();
    ImVec2 min = frame_group_starts.back();
    frame_group_starts.pop_back();
    // The frame spans the available width, or its content when wider.
    float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    ImVec2 max(std::max(inner_max.x + margin.x, right), inner_max.y + margin.y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->ChannelsSetCurrent(0);
    draw->AddRectFilled(min, max, fill, rounding);
    if (border_width > 0.0f)
        draw->AddRect(min, max, border, rounding, 0, border_width);
    draw->ChannelsMerge();
    // The whole frame is one item of the layout.
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(max.x - min.x, max.y - min.y));
    return { min, max };
}

} // namespace panel_text
