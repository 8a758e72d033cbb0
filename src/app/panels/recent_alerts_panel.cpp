#include "app/panels/recent_alerts_panel.hpp"

#include "app/panels/text_style.hpp"

#include <imgui.h>

using namespace panel_text;

float alert_text_size(FontSize size)
{
    switch (size) {
    case FontSize::Small:
        return 11.0f;
    case FontSize::Normal:
        return 13.0f;
    case FontSize::Large:
        return 15.5f;
    case FontSize::XLarge:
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

void clear_recent_alerts(PoisonLock<SharedStatus>& status)
{
    (void)status.with_locked([](SharedStatus& s) { s.recent_alerts.clear(); });
}

void clear_alerts_button(PoisonLock<SharedStatus>* status)
{
    if (ImGui::SmallButton("기록 지우기") && status != nullptr)
        clear_recent_alerts(*status);
    hover_text("최근 알림 목록을 비웁니다");
}

void recent_alerts_header(const PanelContext& context, const std::vector<AlertRow>& recent_alerts)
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

void alert_rows(const PanelContext& context, const std::vector<AlertRow>& recent_alerts, float size)
{
    const ImVec4 amber = rgb(251, 191, 36);
    const ImVec4 light_yellow = rgb(253, 230, 138);
    int index = 0;
    for (const AlertRow& row : recent_alerts) {
        ImGui::PushID(index++);
        ImGui::TableNextRow();

        ImGui::TableNextColumn();
        ImGui::BeginDisabled(!row.url);
        if (ImGui::SmallButton("열기") && row.url)
            context.open_url(*row.url);
        ImGui::EndDisabled();
        hover_text("이 매물을 브라우저로 엽니다");

        ScopedTextSize sized(size);
        ImGui::TableNextColumn();
        if (context.monospace != nullptr) {
            // The monospace font at the same size.
            float saved = context.monospace->Scale;
            context.monospace->Scale = size / context.monospace->FontSize;
            ImGui::PushFont(context.monospace);
            text(row.time_text);
            context.monospace->Scale = saved;
            ImGui::PopFont();
        } else {
            text(row.time_text);
        }

        ImGui::TableNextColumn();
        if (row.is_price_alert)
            colored_text(row.kind_label, amber);
        else
            text(row.kind_label);

        ImGui::TableNextColumn();
        {
            ImFont* font = context.monospace != nullptr ? context.monospace : ImGui::GetFont();
            float saved = font->Scale;
            font->Scale = size / font->FontSize;
            ImGui::PushFont(font);
            if (row.is_price_alert)
                colored_text(row.price_text, light_yellow);
            else
                text(row.price_text);
            font->Scale = saved;
            ImGui::PopFont();
        }

        ImGui::TableNextColumn();
        colored_text(row.quantity_text, rgb(185, 185, 185));

        ImGui::TableNextColumn();
        colored_text(row.extra ? *row.extra : std::string("-"), rgb(160, 160, 160));

        ImGui::TableNextColumn();
        std::string shown = ellipsize(row.title, ImGui::GetContentRegionAvail().x);
        text(shown);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", row.title.c_str());
        ImGui::PopID();
    }
}

void recent_alerts_panel(const PanelContext& context, const StatusSnapshot& snapshot)
{
    recent_alerts_header(context, snapshot.recent_alerts);
    recent_alert_list(context, snapshot);
}

void recent_alert_list(const PanelContext& context, const StatusSnapshot& snapshot)
{
    if (snapshot.recent_alerts.empty()) {
        space(6.0f);
        weak_text("아직 알림이 없습니다.");
        return;
    }
    space(4.0f);
    float size = alert_text_size(context.font_override.value_or(snapshot.font_size));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5.0f, 2.0f));
    ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
    if (ImGui::BeginTable("recent_alerts_grid", 7, flags)) {
        for (int column = 0; column < 6; ++column)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch);
        alert_rows(context, snapshot.recent_alerts, size);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}
