// The vector brand drawings, painted with the window's draw list. Every
// coordinate is a fraction of the shorter side of the target rectangle.

#include "app/ui/brand.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

namespace quorvel::app::ui {

namespace {

// Maps the unit coordinates (a, b) into the square of side s at o.
struct Unit {
    ImVec2 o;
    float s;
    ImVec2 operator()(float a, float b) const { return { o.x + a * s, o.y + b * s }; }
};

Unit unit_square(ImVec2 min, ImVec2 max)
{
    float w = max.x - min.x;
    float h = max.y - min.y;
    // A side that is not a number makes the comparison fail: take the width.
    float s = h < w ? h : w;
    return { min, s };
}

ImU32 rgba(int r, int g, int b, int a = 255)
{
    return IM_COL32(r, g, b, a);
}

bool invisible(ImDrawList* painter)
{
    return painter == nullptr || ImGui::GetStyle().Alpha <= 0.0f;
}

} // namespace

void paint_brand_mark(ImDrawList* painter, ImVec2 min, ImVec2 max)
{
    if (invisible(painter))
        return;
    Unit p = unit_square(min, max);
    float s = p.s;

    painter->AddRectFilled(min, max, rgba(49, 46, 129), 0.22f * s);
    painter->AddRectFilled(
        p(0, 0), p(1, 0.46f), rgba(79, 70, 229, 200), 0.22f * s, ImDrawFlags_RoundCornersTop);

    std::array<ImVec2, 5> gem { p(0.34f, 0.36f), p(0.66f, 0.36f), p(0.74f, 0.5f), p(0.5f, 0.78f),
        p(0.26f, 0.5f) };
    painter->AddConvexPolyFilled(gem.data(), int(gem.size()), rgba(251, 191, 36));
    painter->AddPolyline(gem.data(), int(gem.size()), rgba(180, 83, 9), ImDrawFlags_Closed,
        std::max(0.02f * s, 1.0f));
    painter->AddTriangleFilled(
        p(0.26f, 0.5f), p(0.74f, 0.5f), p(0.5f, 0.78f), rgba(217, 119, 6, 150));

    const ImU32 facet = rgba(180, 83, 9, 200);
    const float facet_width = std::max(0.016f * s, 1.0f);
    painter->AddLine(p(0.26f, 0.5f), p(0.74f, 0.5f), facet, facet_width);
    painter->AddLine(p(0.34f, 0.36f), p(0.42f, 0.5f), facet, facet_width);
    painter->AddLine(p(0.66f, 0.36f), p(0.58f, 0.5f), facet, facet_width);
    painter->AddLine(p(0.42f, 0.5f), p(0.5f, 0.78f), facet, facet_width);
    painter->AddLine(p(0.58f, 0.5f), p(0.5f, 0.78f), facet, facet_width);

    painter->AddTriangleFilled(
        p(0.37f, 0.385f), p(0.48f, 0.385f), p(0.43f, 0.47f), rgba(255, 255, 255, 140));
    painter->AddCircleFilled(p(0.84f, 0.16f), 0.1f * s, rgba(253, 230, 138));
    painter->AddCircleFilled(p(0.84f, 0.16f), 0.072f * s, rgba(251, 191, 36));
    painter->AddCircleFilled(p(0.815f, 0.135f), 0.032f * s, rgba(255, 251, 235));
}

void paint_macro_emblem(ImDrawList* painter, ImVec2 min, ImVec2 max)
{
    if (invisible(painter))
        return;
    Unit p = unit_square(min, max);
    float s = p.s;

    const ImU32 ray = rgba(250, 204, 21);
    const float ray_width = std::max(0.06f * s, 1.4f);
    painter->AddLine(p(0.3f, 0.26f), p(0.2f, 0.16f), ray, ray_width);
    painter->AddLine(p(0.42f, 0.2f), p(0.4f, 0.06f), ray, ray_width);
    painter->AddLine(p(0.55f, 0.24f), p(0.66f, 0.13f), ray, ray_width);

    // The pointer turns inward at two corners; a fan from its tip covers it
    // exactly, so it is filled triangle by triangle from the first point.
    std::array<ImVec2, 6> pointer { p(0.18f, 0.3f), p(0.92f, 0.6f), p(0.915f, 0.645f),
        p(0.63f, 0.715f), p(0.565f, 0.78f), p(0.49f, 1.06f) };
    for (std::size_t i = 1; i + 1 < pointer.size(); ++i)
        painter->AddTriangleFilled(pointer[0], pointer[i], pointer[i + 1], rgba(255, 255, 255));
    const float outline = std::max(0.035f * s, 1.2f);
    painter->AddPolyline(
        pointer.data(), int(pointer.size()), rgba(79, 70, 229), ImDrawFlags_Closed, outline);

    const float eye = 0.062f * s;
    painter->AddCircleFilled(p(0.42f, 0.46f), eye, rgba(49, 46, 129));
    painter->AddCircleFilled(p(0.432f, 0.442f), 0.36f * eye, rgba(255, 255, 255));
    painter->AddCircleFilled(p(0.58f, 0.5f), eye, rgba(49, 46, 129));
    painter->AddCircleFilled(p(0.592f, 0.482f), 0.36f * eye, rgba(255, 255, 255));
    painter->AddCircleFilled(p(0.335f, 0.545f), 0.045f * s, rgba(253, 164, 175, 200));
    painter->AddCircleFilled(p(0.655f, 0.585f), 0.045f * s, rgba(253, 164, 175, 200));
    painter->AddBezierQuadratic(
        p(0.44f, 0.595f), p(0.5f, 0.655f), p(0.565f, 0.615f), rgba(49, 46, 129), outline);
}

} // namespace quorvel::app::ui
