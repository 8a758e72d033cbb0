#include "app/panels/recent_alerts_panel.hpp"

#include "app/ui/text.hpp"
#include "app/ui/widget_probe.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

namespace quorvel::app::panels {

using namespace ui;

float min_title_width(float size)
{
    return size * 8.0f;
}

AlertColumns alert_columns(std::span<const float, 5> fixed, float widest_extra, float available,
    float size, float cell_padding)
{
    float others = cell_padding * 2.0f;
    for (float width : fixed)
        others += width + cell_padding * 2.0f;
    // What the extra's text and the title share, the extra's padding left
    // out.
    float room = available - others - cell_padding * 2.0f;
    AlertColumns columns;
    // A long extra gives way down to about four syllables before the title
    // leaves the row; beside the title it takes at most its share.
    float least = std::min(widest_extra, size * 4.0f);
    if (room - least >= min_title_width(size)) {
        float share = std::max(size * 4.0f, room * 0.35f);
        columns.extra = std::min({ widest_extra, share, room - min_title_width(size) });
        return columns;
    }
    // Too narrow for a readable title beside the other cells: the title
    // takes a line of its own, and the extra has the rest of the row, but
    // never pushes the row past the window's edge.
    columns.title_below = true;
    columns.extra = std::min(widest_extra, std::max(room, size * 2.0f));
    return columns;
}

float alert_text_size(records::FontSize size)
{
    switch (size) {
    case records::FontSize::Small:
        return 11.0f;
    case records::FontSize::Normal:
        return 13.0f;
    case records::FontSize::Large:
        return 15.5f;
    case records::FontSize::XLarge:
        return 18.0f;
    }
    return 13.0f;
}

namespace {
bool cooling_down(std::optional<std::chrono::steady_clock::time_point> last,
    std::chrono::steady_clock::time_point now)
{
    // Whole seconds: the button comes back when ten full seconds have passed.
    return last
        && std::chrono::duration_cast<std::chrono::seconds>(now - *last) < kCheckNowCooldown;
}
} // namespace

bool check_now_enabled(bool paused, std::optional<std::chrono::steady_clock::time_point> last,
    std::chrono::steady_clock::time_point now)
{
    return !paused && !cooling_down(last, now);
}

const char* check_now_hover(bool paused, std::optional<std::chrono::steady_clock::time_point> last,
    std::chrono::steady_clock::time_point now)
{
    if (paused)
        return "감시가 중지되어 있습니다 — '감시 시작' 후 사용하세요";
    if (cooling_down(last, now))
        return "10초 후 다시 사용할 수 있습니다";
    return "모든 감시를 즉시 다시 확인합니다 (10초 간격)";
}

void clear_recent_alerts(PoisonLock<runtime::SharedStatus>& status)
{
    (void)status.with_locked([](runtime::SharedStatus& s) { s.recent_alerts.clear(); });
}

void clear_alerts_button(PoisonLock<runtime::SharedStatus>* status)
{
    if (ImGui::SmallButton("기록 지우기") && status != nullptr)
        clear_recent_alerts(*status);
    hover_text("최근 알림 목록을 비웁니다");
}

void recent_alerts_header(
    const form_model::PanelContext& context, const std::vector<runtime::AlertRow>& recent_alerts)
{
    strong_text("최근 알림");
    ImGui::SameLine();
    auto now = context.now();
    bool paused = context.flags.paused.load();
    bool enabled = check_now_enabled(paused, context.last_check_now, now);
    ImGui::BeginDisabled(!enabled);
    if (ImGui::SmallButton("지금 불러오기") && enabled) {
        context.last_check_now = now;
        context.flags.check_now.store(true);
    }
    ImGui::EndDisabled();
    ui::probe_item("지금 불러오기");
    hover_text(check_now_hover(paused, context.last_check_now, now));

    if (!recent_alerts.empty()) {
        ImGui::SameLine();
        const char* clear = "기록 지우기";
        float width = ImGui::CalcTextSize(clear).x + ImGui::GetStyle().FramePadding.x * 2.0f;
        float right = ImGui::GetWindowContentRegionMax().x;
        if (ImGui::GetCursorPosX() < right - width)
            ImGui::SetCursorPosX(right - width);
        clear_alerts_button(context.status);
    }
}

namespace {

// Draws `draw` with the monospace font at `size` when the panel has one.
template <class Draw>
void monospace_cell(const form_model::PanelContext& context, float size, Draw&& draw)
{
    if (context.monospace == nullptr) {
        draw();
        return;
    }
    if (ui::font_book::window_fonts().describe(context.monospace)) {
        ScopedTextSize mono(size, ui::font_book::Family::Monospace);
        draw();
        return;
    }
    // A font from outside the book, scaled to the size.
    float saved = context.monospace->Scale;
    context.monospace->Scale = size / context.monospace->FontSize;
    ImGui::PushFont(context.monospace);
    draw();
    context.monospace->Scale = saved;
    ImGui::PopFont();
}

// The natural widths of the grid's columns before the title, at `size`:
// the widest text of each column over the rows.
std::array<float, 6> natural_column_widths(
    const form_model::PanelContext& context, const std::vector<runtime::AlertRow>& rows, float size)
{
    std::array<float, 6> widths {};
    {
        ScopedTextSize sized(size);
        widths[0] = text_width("열기") + ImGui::GetStyle().FramePadding.x * 2.0f;
        for (const runtime::AlertRow& row : rows) {
            widths[2] = std::max(widths[2], text_width(row.kind_label));
            widths[4] = std::max(widths[4], text_width(row.quantity_text));
            widths[5] = std::max(widths[5], text_width(row.extra ? *row.extra : "-"));
        }
    }
    monospace_cell(context, size, [&] {
        for (const runtime::AlertRow& row : rows) {
            widths[1] = std::max(widths[1], text_width(row.time_text));
            widths[3] = std::max(widths[3], text_width(row.price_text));
        }
    });
    return widths;
}

} // namespace

void alert_rows(const form_model::PanelContext& context,
    const std::vector<runtime::AlertRow>& recent_alerts, float size, bool title_below)
{
    const ImVec4 amber = ui::theme::kAmber.vec();
    const ImVec4 light_yellow = rgb(253, 230, 138);
    int index = 0;
    for (const runtime::AlertRow& row : recent_alerts) {
        ImGui::PushID(index++);
        ImGui::TableNextRow();

        // Every cell, the button too, at the row's size: the button is as
        // tall as the row's text and lines up with it.
        ScopedTextSize sized(size);
        ImGui::TableNextColumn();
        ImGui::BeginDisabled(!row.url);
        note_text("열기");
        if (ImGui::SmallButton("열기") && row.url)
            context.open_url(*row.url);
        ImGui::EndDisabled();
        ui::probe_item("알림 열기 " + std::to_string(index - 1));
        hover_text("이 매물을 브라우저로 엽니다");

        ImGui::TableNextColumn();
        monospace_cell(context, size, [&] { text(row.time_text); });

        ImGui::TableNextColumn();
        if (row.is_price_alert)
            colored_text(row.kind_label, amber);
        else
            text(row.kind_label);

        ImGui::TableNextColumn();
        monospace_cell(context, size, [&] {
            if (row.is_price_alert)
                colored_text(row.price_text, light_yellow);
            else
                text(row.price_text);
        });

        ImGui::TableNextColumn();
        colored_text(row.quantity_text, rgb(185, 185, 185));

        ImGui::TableNextColumn();
        // Cut with "…" to its column; the whole text is the hover text. A
        // window so narrow that the cells before it fill the row leaves the
        // column no room for even "…": it stays empty.
        {
            std::string extra = row.extra ? *row.extra : std::string("-");
            std::string probe = "알림 기타 " + std::to_string(index - 1);
            float room = ImGui::GetContentRegionAvail().x;
            if (text_width(extra) > room && text_width("…") > room) {
                ImGui::Dummy(ImVec2(std::max(room, 0.0f), ImGui::GetTextLineHeight()));
                ui::probe_item(probe);
            } else {
                ImGui::PushStyleColor(ImGuiCol_Text, rgb(160, 160, 160));
                fitted_text(extra, probe.c_str());
                ImGui::PopStyleColor();
            }
        }

        if (title_below) {
            // Too narrow for the title beside the other cells: it takes a
            // line of its own under them, across the whole row (the first
            // column keeps its fixed width, so the text widens nothing).
            ImU32 stripe = ImGui::GetColorU32(ImGuiCol_TableRowBgAlt);
            if ((index - 1) % 2 == 1)
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, stripe);
            ImGui::TableNextRow();
            if ((index - 1) % 2 == 1)
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, stripe);
            ImGui::TableNextColumn();
            ImVec2 at = ImGui::GetCursorScreenPos();
            float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
            ImGui::PushClipRect(at, ImVec2(right, at.y + ImGui::GetTextLineHeight()), false);
        } else {
            ImGui::TableNextColumn();
        }
        float room = title_below ? ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x
                - ImGui::GetCursorScreenPos().x
                                 : ImGui::GetContentRegionAvail().x;
        std::string shown = ellipsize(row.title, room);
        text(shown);
        if (title_below)
            ImGui::PopClipRect();
        ui::probe_item("알림 제목 " + std::to_string(index - 1));
        // The hover text is drawn with the font in use (the row's size):
        // the whole title's characters are asked for there, and at the body
        // size, before it is first shown; the cut text asked only for its
        // own.
        note_text(row.title);
        ui::font_book::window_fonts().note(
            ui::font_book::Family::Proportional, body_text_size(), row.title);
        if (ImGui::IsItemHovered())
            tooltip(row.title);
        ImGui::PopID();
    }
}

void recent_alerts_panel(const form_model::PanelContext& context, const StatusSnapshot& snapshot)
{
    recent_alerts_header(context, snapshot.recent_alerts);
    recent_alert_list(context, snapshot);
}

void recent_alert_list(const form_model::PanelContext& context, const StatusSnapshot& snapshot)
{
    if (snapshot.recent_alerts.empty()) {
        space(6.0f);
        weak_text("아직 알림이 없습니다.");
        return;
    }
    space(4.0f);
    float size = alert_text_size(context.font_override.value_or(snapshot.font_size));
    const float cell_padding = 5.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(cell_padding, 2.0f));
    ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
    // The extra column is held to its share of the row, so a long extra
    // cuts itself rather than push the title onto a line of its own; a
    // window too narrow for the other cells and a readable title puts the
    // title on a line of its own rather than cut it to "…".
    std::array<float, 6> natural = natural_column_widths(context, snapshot.recent_alerts, size);
    AlertColumns columns = alert_columns(std::span<const float, 5>(natural.data(), 5), natural[5],
        ImGui::GetContentRegionAvail().x, size, cell_padding);
    if (columns.title_below)
        flags &= ~ImGuiTableFlags_RowBg;
    if (ImGui::BeginTable("recent_alerts_grid", 7, flags)) {
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, natural[0]);
        for (int column = 1; column < 5; ++column)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed);
        // A pixel more than the text: the grid rounds a column's width down,
        // and the font measures a text exactly as wide as its room as too
        // wide, so it would be cut.
        ImGui::TableSetupColumn(
            nullptr, ImGuiTableColumnFlags_WidthFixed, std::ceil(columns.extra) + 1.0f);
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch);
        alert_rows(context, snapshot.recent_alerts, size, columns.title_below);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

} // namespace quorvel::app::panels
