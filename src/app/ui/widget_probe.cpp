#include "app/ui/widget_probe.hpp"

#include "platform/user_file.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <utility>

namespace quorvel::app::ui {

namespace {

struct Record {
    std::vector<std::pair<std::string, ProbeRect>> items;
    std::vector<std::string> windows;
    std::vector<ProbeFit> fits;
};

// All live on the main thread, which draws every frame.
Record g_current;
Record g_last;
// Where the record goes, and the text last written there.
std::optional<std::filesystem::path> g_target;
std::string g_written;

// The record as lines: "item<TAB>label<TAB>x0 y0 x1 y1", "window<TAB>title"
// and "fit<TAB>label<TAB>text-width room".
std::string record_text(const Record& record)
{
    std::string out;
    for (const auto& [name, rect] : record.items)
        out += fmt::format(
            "item\t{}\t{:.0f} {:.0f} {:.0f} {:.0f}\n", name, rect.x0, rect.y0, rect.x1, rect.y1);
    for (const auto& title : record.windows)
        out += fmt::format("window\t{}\n", title);
    for (const auto& fit : record.fits)
        out += fmt::format("fit\t{}\t{:.1f} {:.1f}\n", fit.label, fit.text_width, fit.room);
    return out;
}

} // namespace

void probe_publish_to(std::optional<std::filesystem::path> target)
{
    g_target = std::move(target);
    g_written.clear();
}

void probe_begin_frame()
{
    g_current = {};
}

void probe_end_frame()
{
    g_last = std::move(g_current);
}

// A test program names a file where its window tests read where its
// widgets are; the file is rewritten only when the record changes. The
// program itself names none and writes nothing.
void probe_publish()
{
    if (!g_target)
        return;
    std::string text = record_text(g_last);
    if (text == g_written)
        return;
    if (platform::replace_user_file(*g_target, text))
        g_written = std::move(text);
}

void probe_item(std::string_view label)
{
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    g_current.items.emplace_back(std::string(label), ProbeRect { min.x, min.y, max.x, max.y });
}

void probe_area(std::string_view label, ProbeRect rect)
{
    g_current.items.emplace_back(std::string(label), rect);
}

void probe_window(std::string_view title)
{
    g_current.windows.emplace_back(title);
}

std::optional<ProbeRect> probe_find(std::string_view label)
{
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

void probe_fit(std::string_view label, float text_width, float room)
{
    g_current.fits.push_back(ProbeFit { std::string(label), text_width, room });
}

std::vector<ProbeFit> probe_fits()
{
    return g_last.fits;
}

} // namespace quorvel::app::ui
