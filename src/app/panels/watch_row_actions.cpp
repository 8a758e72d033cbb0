#include "app/panels/watch_row_actions.hpp"

#include "adapters/registry.hpp"
#include "app/form_model/form_actions.hpp"
#include "app/ui/text.hpp"
#include "app/ui/widget_probe.hpp"

#include <imgui.h>

namespace quorvel::app::panels {

using namespace ui;

namespace {
form_model::FormEditTarget edit_target(const form_model::PanelContext& context)
{
    return form_model::FormEditTarget { context.form, context.editing_id, context.settings_open,
        context.status_message, context.flags.config_changed, context.status };
}

std::string row_key(const runtime::WatchRow& row)
{
    return row.id + '\n' + row.url;
}

// The message the row's action just set belongs to the row: it is shown
// there, where the button was pressed, also while the settings are closed.
void note_row(const form_model::PanelContext& context, const runtime::WatchRow& row)
{
    if (context.row_note != nullptr)
        *context.row_note = form_model::RowNote { row_key(row), context.status_message };
}

// The row's note, under its buttons, while it is still the status message.
void row_note(const form_model::PanelContext& context, const runtime::WatchRow& row)
{
    if (context.row_note == nullptr || !*context.row_note)
        return;
    const form_model::RowNote& note = **context.row_note;
    if (note.row != row_key(row) || note.text.empty() || note.text != context.status_message)
        return;
    small_wrapped_text(note.text, rgb(195, 195, 195));
    ui::probe_item("행 결과: " + note.text);
}
} // namespace

std::string watch_open_url(std::string_view url)
{
    if (const adapters::SiteAdapter* adapter = adapters::adapter_for_url(url))
        return adapter->build_list_url(url, adapters::ListSort::LowestPrice);
    return std::string(url);
}

void edit_watch_row(const form_model::PanelContext& context, const runtime::WatchRow& row,
    std::string_view config_path)
{
    if (form_model::load_watch_for_edit(edit_target(context), config_path, row.id))
        context.request_repaint();
    else
        note_row(context, row);
}

void delete_watch_row(const form_model::PanelContext& context, const runtime::WatchRow& row,
    std::string_view config_path)
{
    form_model::delete_watch_by_url(edit_target(context), config_path, row.url);
    note_row(context, row);
}

void watch_row_actions(const form_model::PanelContext& context, const runtime::WatchRow& row,
    std::string_view config_path)
{
    if (button("열기"))
        context.open_url(watch_open_url(row.url));
    hover_text("거래가능·낮은가격순으로 이 목록을 엽니다");
    ImGui::SameLine();
    if (button("수정"))
        edit_watch_row(context, row, config_path);
    hover_text("이 감시를 위 폼에 불러와 수정합니다");
    ImGui::SameLine();
    bool remove = button("삭제");
    ui::probe_item("삭제");
    if (remove)
        delete_watch_row(context, row, config_path);
    hover_text("이 감시를 삭제합니다");
    // The summary follows the buttons on their line while a few characters
    // fit there, else it takes the line below; either way it ends in "…"
    // inside the row's frame.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < text_width("가나다라마…"))
        ImGui::NewLine();
    ImGui::AlignTextToFramePadding();
    fitted_text(row.summary, "summary");
    row_note(context, row);
}

} // namespace quorvel::app::panels
