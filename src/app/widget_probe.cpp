/*
 * Collects the widget rectangles and window titles of the frame being drawn in g_current.
 * probe_end_frame moves them into g_last, which is the only record the queries read. A lookup
 * therefore sees the last finished frame, never a frame that is half drawn.
 */
#include "app/widget_probe.hpp"

#include <imgui.h>

#include <utility>

namespace {

struct Record {
    std::vector<std::pair<std::string, ProbeRect>> items;
    std::vector<std::string> windows;
};

// Both live on the main thread, which draws every frame.
Record g_current;
Record g_last;

} // namespace

void probe_begin_frame()
{
    g_current = {};
}

void probe_end_frame()
{
    g_last = std::move(g_current);
}

void probe_item(std::string_view label)
{
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    g_current.items.emplace_back(std::string(label), ProbeRect { min.x, min.y, max.x, max.y });
}

void probe_window(std::string_view title)
{
    g_current.windows.emplace_back(title);
}

std::optional<ProbeRect> probe_find(std::string_view label)
{
    // When a label was recorded twice, the first rectangle recorded is returned.
    for (const auto& [name, rect] : g_last.items)
        if (name == label)
            return rect;
    return std::nullopt;
}

bool probe_window_shown(std::string_view title)
{
    for (const auto& name : g_last.windows)
        if (name == title)
            return true;
    return false;
}

std::vector<std::string> probe_windows()
{
    return g_last.windows;
}
