/*
 * Draws the watch form: a two-column table of captions and fields bound to a
 * form_model::WatchForm, then the add or save buttons below it. The URL field and the direction
 * selector keep `buy_side` and the URL's "sell" query in step. Editing the URL clears the loaded
 * options and stamps `url_changed_at`, so `debounced_option_load` sees the trimmed URL differ from
 * the cleared `options_url` and starts a load. `option_rows` keeps a row count held on the form,
 * so rows below the options keep their place while options load or change. `watch_form_grid` only
 * reports a click on the load button, and `watch_form_buttons` hands the form to the form_model
 * actions.
 */
#include "app/form/watch_form.hpp"

#include "adapters/list_url.hpp"
#include "app/form/option_load.hpp"
#include "app/form/text_field.hpp"
#include "app/form_model/form_actions.hpp"
#include "app/form_model/url_query.hpp"
#include "app/ui/text.hpp"
#include "app/ui/widget_probe.hpp"
#include "build_config.hpp"
#include "core/text.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace quorvel::app::form {

using namespace ui;

float form_field_width(float available_width)
{
    // Example: 400 available gives 296; 200 gives 96, raised to 150; 600 gives 496, cut to 300.
    return std::clamp(available_width - 104.0f, 150.0f, 300.0f);
}

void select_side(form_model::WatchForm& form, bool buy_side)
{
    form.buy_side = buy_side;
    // Only a URL with a scheme is rewritten, so half-typed text stays as typed while the side is
    // still recorded.
    if (form.url.find("://") != std::string::npos)
        form.url = adapters::set_query_param(form.url, "sell", buy_side ? "buy" : "sell");
}

void url_field_changed(form_model::WatchForm& form, std::chrono::steady_clock::time_point now)
{
    // A URL without a "sell" query leaves the chosen side as it was.
    if (auto sell = form_model::query_param(form.url, "sell"))
        form.buy_side = *sell == "buy";
    form.option_groups.clear();
    form.option_choices = {};
    form.options_error.reset();
    // With `options_url` empty, any non-empty URL differs from it and gets a load after the
    // debounce; an empty URL trims to "" and matches, so none starts.
    form.options_url.clear();
    form.url_changed_at = now;
}

OptionsStatus options_status(const form_model::WatchForm& form)
{
    // Checked in this order: a running load hides an old error, and an error hides the count of
    // groups already held.
    if (form.options_loading)
        return { "불러오는 중…", false, true };
    if (form.options_error)
        return { *form.options_error, true, false };
    if (form.option_groups.empty())
        return { "URL을 붙여넣고 누르면 서버 등 필터를 가져옵니다", false, false };
    return { fmt::format("옵션 {}개를 불러왔습니다", form.option_groups.size()), false, false };
}

bool options_load_enabled(const form_model::WatchForm& form)
{
    return !trim_unicode_space(form.url).empty() && !form.options_loading;
}

std::string option_choice_label(const ListingOptionGroup& group, const form_model::WatchForm& form)
{
    auto chosen = form.option_choices.find(group.key);
    // A key with no choice yet is compared as an empty value, so an option whose value is "" is
    // shown as chosen; no match at all shows "전체".
    std::string_view choice
        = chosen == form.option_choices.end() ? std::string_view() : chosen->second;
    for (const auto& option : group.options)
        if (option.value == choice)
            return option.label;
    return "전체";
}

OptionRows option_rows(form_model::WatchForm& form)
{
    OptionRows rows;
    rows.groups = form_model::exchange_options_except_sell_next(form);
    std::string_view url = trim_unicode_space(form.url);
    // Options are awaited while a load runs or before one has finished for this exact trimmed URL.
    bool awaited = !url.empty() && (form.options_loading || url != form.options_url);
    if (awaited)
        form.option_rows_held = std::max(form.option_rows_held, kExpectedOptionRows);
    form.option_rows_held = std::max(form.option_rows_held, rows.groups.size());
    rows.loading_line = awaited && rows.groups.empty();
    std::size_t drawn = rows.groups.size() + (rows.loading_line ? 1 : 0);
    // The `min` keeps the unsigned subtraction from wrapping when more rows are drawn than are
    // held.
    rows.blank_rows = form.option_rows_held - std::min(drawn, form.option_rows_held);
    return rows;
}

const char* side_hint(bool buy_side)
{
    return buy_side ? "삽니다 목록 URL을 붙여넣으세요 — 비싸게 사주는 구매자가 뜨면 알립니다."
                    : "팝니다 목록 URL을 붙여넣으세요 — 싸게 파는 매물이 뜨면 알립니다.";
}

void direction_selector(form_model::WatchForm& form)
{
    auto side = [&](const char* label, bool buy_side, const char* hover) {
        ImVec2 size = ImGui::CalcTextSize(label);
        if (ImGui::Selectable(label, form.buy_side == buy_side, 0, size))
            select_side(form, buy_side);
        hover_text(hover);
    };
    side("최저가(팝니다)", false, "파는 매물을 감시 — 지정가 이하·새 최저가에 알림 (살 때)");
    ImGui::SameLine();
    side("최고가(삽니다)", true,
        "사는 매물(삽니다 목록)을 감시 — 지정가 이상·새 최고가에 알림 (팔 때)");
}

namespace {

void spinner(float radius, ImU32 color)
{
    ImVec2 pos = ImGui::GetCursorScreenPos();
    float size = radius * 2.0f;
    // The dummy reserves the square in the layout, since the path is drawn straight onto the draw
    // list.
    ImGui::Dummy(ImVec2(size, size));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
    ImVec2 centre(pos.x + radius, pos.y + radius);
    draw->PathClear();
    for (int i = 0; i <= 16; ++i) {
        // Seventeen points span 4.5 radians, an open arc that turns 6 radians per second of
        // toolkit time.
        float a = start + i * (4.5f / 16.0f);
        draw->PathLineTo(ImVec2(
            centre.x + std::cos(a) * (radius - 1.5f), centre.y + std::sin(a) * (radius - 1.5f)));
    }
    draw->PathStroke(color, 0, 2.0f);
}

bool options_loader_row(form_model::WatchForm& form)
{
    bool clicked = false;
    bool enabled = options_load_enabled(form);
    ImGui::BeginDisabled(!enabled);
    // A click only counts while loading is allowed, whatever the button reports.
    if (button("옵션 불러오기") && enabled)
        clicked = true;
    ImGui::EndDisabled();
    hover_text("URL 페이지의 서버·계정종류 등 필터 목록을 가져옵니다");
    ImGui::SameLine();
    OptionsStatus status = options_status(form);
    if (status.loading) {
        spinner(
            ImGui::GetFontSize() * kSmallTextScale / 2.0f, ImGui::GetColorU32(rgb(150, 150, 150)));
        ImGui::SameLine();
    }
    ImGui::AlignTextToFramePadding();
    ScopedTextSize small(body_text_size() * kSmallTextScale);
    ImGui::PushStyleColor(ImGuiCol_Text, status.is_error ? rgb(220, 90, 90) : rgb(150, 150, 150));
    fitted_text(status.text, "options_status");
    ImGui::PopStyleColor();
    return clicked;
}

void option_filter_list(
    form_model::WatchForm& form, const ListingOptionGroup& group, std::string_view choice)
{
    int index = 0;
    for (const auto& option : group.options) {
        // Options are told apart by index, so two options with the same label keep separate
        // identifiers.
        ImGui::PushID(index++);
        if (ImGui::Selectable(option.label.c_str(), option.value == choice))
            form.option_choices[group.key] = option.value;
        ImGui::PopID();
    }
}

void option_filter_combo(form_model::WatchForm& form, const ListingOptionGroup& group, float width)
{
    ImGui::PushID("opt_field");
    ImGui::PushID(group.key.c_str());
    std::string shown = option_choice_label(group, form);
    auto chosen = form.option_choices.find(group.key);
    // Copied before the list runs: `option_filter_list` assigns this map entry, and its `choice`
    // view must not point into the string being replaced.
    std::string choice = chosen == form.option_choices.end() ? std::string() : chosen->second;
    // The field column's width, never past the frame's edge: a choice too
    // long for it is cut with "…" (the popup list shows it whole).
    width = std::min(width, ImGui::GetContentRegionAvail().x);
    // Room for the text is the width less both side paddings and the square arrow button. Example:
    // width 200, padding 4 and frame height 20 leave 172.
    float room = width - 2.0f * ImGui::GetStyle().FramePadding.x - ImGui::GetFrameHeight();
    shown = ellipsize(shown, room);
    bool open = begin_combo("##combo", shown.c_str(), width);
    ui::probe_item("option " + group.key);
    if (open) {
        option_filter_list(form, group, choice);
        ImGui::EndCombo();
    }
    ImGui::PopID();
    ImGui::PopID();
}

void limit_price_field(form_model::WatchForm& form)
{
    text_field("##limit_price", form.limit_price, 110.0f, "비우면 가격 무관");
    ImGui::SameLine();
    text("원");
}

void cmp_op_choices(form_model::WatchForm& form)
{
    for (records::CmpOp op : { records::CmpOp::Lte, records::CmpOp::Eq, records::CmpOp::Gte })
        if (ImGui::Selectable(records::cmp_op_label(op), form.quantity_op == op))
            form.quantity_op = op;
}

void quantity_op_and_amount(form_model::WatchForm& form)
{
    // Wide enough for the longest of the three operator labels, so the combo keeps its width
    // whichever operator is chosen.
    float width = combo_width({ records::cmp_op_label(records::CmpOp::Lte),
        records::cmp_op_label(records::CmpOp::Eq), records::cmp_op_label(records::CmpOp::Gte) });
    if (begin_combo("##qty_op", records::cmp_op_label(form.quantity_op), width)) {
        cmp_op_choices(form);
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    text_field("##quantity", form.quantity, 60.0f, "수량");
    ImGui::SameLine();
    text("만");
}

void quantity_condition_row(form_model::WatchForm& form)
{
    ImGui::Checkbox("사용", &form.quantity_enabled);
    ui::probe_item("사용");
    ImGui::SameLine();
    // Kept but not editable while the condition is off.
    ImGui::BeginDisabled(!form.quantity_enabled);
    quantity_op_and_amount(form);
    ImGui::EndDisabled();
}

void include_keywords_row(form_model::WatchForm& form, float field_width)
{
    // Narrower than the other fields by 92 to leave room for the checkbox on the same row, but
    // never under 110.
    text_field("##include_keywords", form.include_keywords, std::max(field_width - 92.0f, 110.0f),
        "쉼표 구분: 집행검, +9");
    ImGui::SameLine();
    ImGui::Checkbox("모두 포함", &form.require_all_keywords);
}

void alert_switches_row(form_model::WatchForm& form)
{
    ImGui::Checkbox("신규", &form.notify_new);
    ImGui::SameLine();
    // The second switch is named after the side: the highest price when buying, the lowest when
    // selling.
    ImGui::Checkbox(form.buy_side ? "최고가" : "최저가", &form.notify_new_lowest);
    ImGui::SameLine();
    ImGui::Checkbox("판매됨", &form.notify_sold);
}

// An empty item as high as a combo, holding an option row's place.
void held_option_row()
{
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight()));
}

void grid_label(const char* label)
{
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    text(label);
    ImGui::TableNextColumn();
}

const std::string kUrlHint
    = std::string("https://") + std::string(kSiteHost) + "/product/lists/...";

} // namespace

bool watch_form_grid(const form_model::PanelContext& context, float field_width)
{
    form_model::WatchForm& form = context.form;
    bool load_clicked = false;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4.0f, 3.0f));
    // When the table is not begun, only the style push is undone; EndTable must not be called.
    if (!ImGui::BeginTable("watch_form_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::PopStyleVar();
        return false;
    }
    // The field column takes what the captions leave of the frame's width,
    // so what it holds is cut or wrapped inside the frame.
    ImGui::TableSetupColumn("caption", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("field", ImGuiTableColumnFlags_WidthStretch);
    grid_label("이름");
    text_field("##name", form.name, field_width, "예: 아데나 만당 감시");

    grid_label("거래소 URL");
    // Reacts only to a change made in this frame, stamping it with the panel's time for the
    // debounce.
    if (text_field("##url", form.url, field_width, kUrlHint.c_str()))
        url_field_changed(form, context.now());

    grid_label("거래소 옵션");
    load_clicked = options_loader_row(form);

    // Every option row, the held ones too, is one widget high, so the rows
    // below keep their place whatever the options' state.
    OptionRows rows = option_rows(form);
    for (const auto& group : rows.groups) {
        grid_label(group.title.c_str());
        option_filter_combo(form, group, field_width);
    }
    if (rows.loading_line) {
        grid_label("");
        held_option_row();
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ScopedTextSize small(body_text_size() * kSmallTextScale);
        ImGui::PushStyleColor(ImGuiCol_Text, rgb(150, 150, 150));
        fitted_text("서버 등 필터를 불러오는 중…", "options_loading_line");
        ImGui::PopStyleColor();
    }
    for (std::size_t row = 0; row < rows.blank_rows; ++row) {
        grid_label("");
        held_option_row();
    }

    grid_label(form.buy_side ? "지정가(이상)" : "지정가(이하)");
    limit_price_field(form);

    grid_label("수량 조건");
    quantity_condition_row(form);

    grid_label("포함 키워드");
    include_keywords_row(form, field_width);

    grid_label("제외 키워드");
    text_field("##exclude_keywords", form.exclude_keywords, field_width, "쉼표 구분: 삽니다, 구매");

    grid_label("기타");
    ImGui::Checkbox("온라인 판매자만", &form.online_only);

    grid_label("알림 조건");
    alert_switches_row(form);

    ImGui::EndTable();
    ImGui::PopStyleVar();
    return load_clicked;
}

void watch_form_buttons(const form_model::PanelContext& context, std::string_view config_path)
{
    const form_model::PanelContext& fields = context;
    // Bundles the form with the panel's edit state, so each action updates the editing id, status
    // text and config flag together.
    form_model::FormEditTarget target { context.form, fields.editing_id, fields.settings_open,
        fields.status_message, context.flags.config_changed, context.status };
    bool editing = fields.editing_id.has_value();
    const char* action = editing ? "수정 저장" : "감시 추가";
    bool clicked = button(action);
    ui::probe_item(action);
    // Whether an edit is open decides if a click saves that watch or adds a new one.
    if (clicked) {
        if (editing)
            form_model::save_edited_watch(target, config_path);
        else
            form_model::add_watch_from_form(target, config_path);
    }
    if (editing) {
        ImGui::SameLine();
        if (button("취소"))
            form_model::cancel_edit(target);
    }
    // The last action's message stays beside the buttons until something clears it.
    if (!fields.status_message.empty()) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        small_wrapped_text(fields.status_message, rgb(195, 195, 195));
    }
}

} // namespace quorvel::app::form
