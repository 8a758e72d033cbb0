// The advert card at the bottom of the main window: the macro product's
// emblem and slogan, a click opens its page.

#include "app/panels/advert_panel.hpp"

#include "app/panels/maker_page.hpp"
#include "app/ui/brand.hpp"
#include "app/ui/text.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/widget_probe.hpp"

#include <imgui.h>

#include <algorithm>

namespace quorvel::app::panels {

// Reserves a full-width, 64-pixel-tall invisible button at the cursor, then paints the card over
// that same rectangle with the window's draw list. The painting covers a rounded fill, a border
// that darkens on hover, a translucent sheen, the emblem, three text lines and a badge. The hover
// state drives the border colour, the link's arrow, the hand cursor and the tooltip. A click opens
// the "/macro" page through the context's `open_url`.
void advert_panel(const form_model::PanelContext& context)
{
    ui::gap(6);
    // Keeps the button at least one pixel wide when no width is left.
    float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImVec2 min = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton("##advert", ImVec2(width, 64));
    ui::probe_item("포롱이");
    bool hovered = ImGui::IsItemHovered();
    // Mirrors the button's size, so the painted card matches the clickable area.
    ImVec2 max(min.x + width, min.y + 64);
    const float left = min.x;
    const float top = min.y;
    const float right = max.x;
    const float centre = (min.y + max.y) / 2;

    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->PushClipRect(min, max, true);
    painter->AddRectFilled(min, max, ui::Rgba { 228, 233, 255 }.packed(), 14.0f);
    painter->AddRect(min, max,
        (hovered ? ui::Rgba { 129, 140, 248 } : ui::Rgba { 199, 210, 254 }).packed(), 14.0f, 0,
        1.0f);
    // Sheen over the upper half only, from the top to `centre`, rounded at the top corners.
    painter->AddRectFilled(min, ImVec2(right, centre), IM_COL32(255, 255, 255, 70), 14.0f,
        ImDrawFlags_RoundCornersTop);
    // A 40×40 box centred 34 pixels in from the left and 2 below the middle.
    ui::paint_macro_emblem(
        painter, ImVec2(left + 34 - 20, centre + 2 - 20), ImVec2(left + 34 + 20, centre + 2 + 20));
    ui::anchored_text(
        painter, ImVec2(left + 58, top + 13), ui::HAnchor::Left, "포롱!", 10.0f, { 245, 158, 11 });
    ui::anchored_text(painter, ImVec2(left + 78, centre - 10), ui::HAnchor::Left, "왼손은 거들 뿐.",
        16.5f, { 49, 46, 129 });
    ui::anchored_text(painter, ImVec2(left + 78, centre + 11), ui::HAnchor::Left,
        "그 왼손, 포롱이한테 맡겨!", 11.5f, { 79, 70, 229 });
    ImVec2 badge(right - 40, centre - 11);
    // A 52×20 pill centred on `badge`, 40 pixels in from the right edge.
    painter->AddRectFilled(ImVec2(badge.x - 26, badge.y - 10), ImVec2(badge.x + 26, badge.y + 10),
        ui::Rgba { 99, 102, 241 }.packed(), 10.0f);
    ui::anchored_text(painter, badge, ui::HAnchor::Centre, "포롱이", 11.0f, { 255, 255, 255 });
    ui::anchored_text(painter, ImVec2(right - 14, centre + 12), ui::HAnchor::Right,
        hovered ? "보러가기 >" : "보러가기", 11.0f, { 79, 70, 229 });
    painter->PopClipRect();

    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ui::tooltip("포롱이(매크로) 페이지를 엽니다");
    }
    if (clicked)
        context.open_url(maker_page("/macro"));
    ui::gap(6);
}

} // namespace quorvel::app::panels
