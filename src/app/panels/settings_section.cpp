/*
 * Lays out the settings section top to bottom each frame. First come the header, the sound and
 * text-size row, and the autostart and shortcut row, then the add-and-edit watch form under its
 * heading. The form's field width is taken from the width left after the settings rows.
 */
#include "app/panels/settings_section.hpp"

#include "app/form/option_load.hpp"
#include "app/form/watch_form.hpp"
#include "app/panels/settings_panel.hpp"
#include "app/ui/text.hpp"

#include <imgui.h>

namespace quorvel::app::panels {

using namespace ui;

void watch_form_section(const form_model::PanelContext& context, const StatusSnapshot& snapshot)
{
    const form_model::PanelContext& fields = context;
    settings_header(fields.settings_open);
    ImGui::Separator();
    sound_font_settings(context, snapshot);
    startup_and_shortcut_settings(context);
    ImGui::Separator();
    float field_width = form::form_field_width(ImGui::GetContentRegionAvail().x);

    strong_text("감시 추가");
    site_search_link(context);
    // The edit hint appears only while `editing_id` is set.
    if (fields.editing_id)
        small_wrapped_text(
            "· 감시 수정 중 — '수정 저장'으로 갱신, '취소'로 신규 추가", rgb(245, 200, 90));
    space(4.0f);

    form::direction_selector(context.form);
    small_wrapped_text(form::side_hint(context.form.buy_side), rgb(150, 150, 150));
    space(2.0f);
    bool load_requested = form::watch_form_grid(context, field_width);
    // The grid returns true when an option load was asked for. The load starts from the form's
    // current URL and reports through `option_rx`.
    if (load_requested)
        form::start_option_load(
            context.form, fields.option_rx, context.form.url, context.callbacks.option_loader);
    space(4.0f);
    form::watch_form_buttons(context, snapshot.config_path_text);
}

} // namespace quorvel::app::panels
