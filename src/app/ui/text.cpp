#include "app/ui/text.hpp"

#include "app/ui/theme.hpp"
#include "app/ui/widget_probe.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace quorvel::app::ui {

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

void fine_print(std::string_view text, Rgba colour, bool wrap)
{
    ImFont* font = font_for(text, kSmallFontSize);
    float saved = font->Scale;
    font->Scale = kSmallFontSize / font->FontSize;
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour.vec());
    ImGui::PushTextWrapPos(wrap ? 0.0f : -1.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    font->Scale = saved;
    ImGui::PopFont();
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

void gap(float points)
{
    // Neighbouring items are already one item spacing apart; the space tops
    // that gap up to `points`.
    float extra = points - ImGui::GetStyle().ItemSpacing.y;
    if (extra > 0.0f)
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + extra);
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
    colored_text(content, theme::kStrongText.vec());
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
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        // Drawn with the font in use, which may be a size (an alert row's)
        // whose atlas lacks the text's characters.
        note_text(content);
        ImGui::SetTooltip("%s", content);
    }
}

std::string ellipsize(std::string_view content, float width)
{
    // The font stops measuring at the first character that would pass the
    // given width and says where: one pass over what fits, however long the
    // text is, instead of measuring ever shorter prefixes.
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const char* begin = content.data();
    const char* end = begin + content.size();
    auto fitting_end = [&](float room) {
        const char* stop = end;
        font->CalcTextSizeA(size, std::max(room, 0.0f), 0.0f, begin, end, &stop);
        return stop;
    };
    if (fitting_end(width) == end && ImGui::CalcTextSize(begin, end).x <= width)
        return std::string(content);
    static constexpr std::string_view kEllipsis = "…";
    float room
        = width - ImGui::CalcTextSize(kEllipsis.data(), kEllipsis.data() + kEllipsis.size()).x;
    const char* cut = fitting_end(room);
    // The font stops at a character boundary; step back over continuation
    // bytes all the same, so the kept part is whole characters.
    while (cut > begin && (static_cast<unsigned char>(*cut) & 0xC0) == 0x80)
        --cut;
    return std::string(begin, cut) + std::string(kEllipsis);
}

float text_width(std::string_view content)
{
    return ImGui::CalcTextSize(content.data(), content.data() + content.size()).x;
}

void fitted_text(std::string_view content, const char* probe_label)
{
    float room = ImGui::GetContentRegionAvail().x;
    std::string shown = ellipsize(content, room);
    text(shown);
    probe_item(probe_label);
    probe_fit(probe_label, text_width(shown), room);
    if (shown.size() != content.size() && ImGui::IsItemHovered()) {
        std::string full(content);
        ImGui::SetTooltip("%s", full.c_str());
    }
}

bool button(const char* label, ImVec2 size)
{
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, theme::kButtonPadding);
    bool clicked = ImGui::Button(label, size);
    ImGui::PopStyleVar();
    float label_width = ImGui::CalcTextSize(label, nullptr, true).x;
    probe_fit(label, label_width, ImGui::GetItemRectSize().x - 2.0f * theme::kButtonPadding.x);
    return clicked;
}

float button_width(std::string_view label)
{
    return text_width(label) + 2.0f * theme::kButtonPadding.x;
}

float combo_width(std::initializer_list<std::string_view> choices)
{
    float widest = 0.0f;
    for (std::string_view choice : choices)
        widest = std::max(widest, text_width(choice));
    // The preview is drawn between the frame padding and the arrow button,
    // which is as wide as the frame is high.
    return widest + 2.0f * ImGui::GetStyle().FramePadding.x + ImGui::GetFrameHeight();
}

bool begin_combo(const char* id, const char* preview, float width)
{
    ImGui::SetNextItemWidth(width);
    probe_fit(id, ImGui::CalcTextSize(preview).x,
        width - 2.0f * ImGui::GetStyle().FramePadding.x - ImGui::GetFrameHeight());
    return ImGui::BeginCombo(id, preview);
}

namespace {

// An open frame group: where it began, its margin, and the right edges of
// the content region that it narrowed.
struct OpenFrameGroup {
    ImVec2 start;
    float content_right;
    float work_right;
};

// The open frame groups (they may nest).
ImVector<OpenFrameGroup> open_frame_groups;

} // namespace

void begin_frame_group(ImVec2 margin)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Content on the upper channel, the frame drawn later on the lower one.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    ImVec2 start = ImGui::GetCursorScreenPos();
    // Content that lines up with the right edge (or fills the width) keeps
    // the margin from the frame's right border too.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    open_frame_groups.push_back(
        OpenFrameGroup { start, window->ContentRegionRect.Max.x, window->WorkRect.Max.x });
    window->ContentRegionRect.Max.x -= margin.x;
    window->WorkRect.Max.x -= margin.x;
    ImGui::SetCursorScreenPos(ImVec2(start.x + margin.x, start.y + margin.y));
    ImGui::BeginGroup();
}

std::pair<ImVec2, ImVec2> end_frame_group(
    ImVec2 margin, ImU32 fill, ImU32 border, float border_width, float rounding)
{
    ImGui::EndGroup();
    ImVec2 inner_max = ImGui::GetItemRectMax();
    OpenFrameGroup group = open_frame_groups.back();
    open_frame_groups.pop_back();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->ContentRegionRect.Max.x = group.content_right;
    window->WorkRect.Max.x = group.work_right;
    ImVec2 min = group.start;
    // The frame spans the available width, or its content when wider.
    float right = group.content_right;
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

} // namespace quorvel::app::ui
