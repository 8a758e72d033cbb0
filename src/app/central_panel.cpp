// The central scroll area of the main window: the settings section in its
// amber frame while it is open, the watch list and the recent alerts. The
// blocks are drawn by the panels library over the application record's
// fields, handed over as a PanelContext.

#include "app/central_panel.hpp"

#include "app/panels/recent_alerts_panel.hpp"
#include "app/panels/settings_section.hpp"
#include "app/panels/watch_list_panel.hpp"
#include "app/ui/font_book.hpp"
#include "app/ui/text.hpp"
#include "app/ui/theme.hpp"
#include "app/watcher_app.hpp"
#include "integration/shortcuts.hpp"
#include "integration/toast.hpp"

#include <imgui.h>

namespace quorvel::app {

namespace {

// The desktop integration as the panels call it; a repaint request goes to
// this frame's commands.
form_model::PanelCallbacks callbacks_for(WatcherApp& app, Frame& frame)
{
    form_model::PanelCallbacks callbacks;
    callbacks.open_url = [&app](const std::string& url) {
        if (app.services.open_url)
            app.services.open_url(url);
    };
    callbacks.preview_sound = [](records::NotifySound sound) { integration::preview_sound(sound); };
    callbacks.set_autostart = [](bool on) { return integration::set_autostart(on); };
    callbacks.create_desktop_shortcut = [&app]() -> Result<void> {
        if (!app.services.create_desktop_shortcut)
            return fail("");
        return app.services.create_desktop_shortcut();
    };
    callbacks.request_repaint = [&frame] { frame.commands.request_repaint(0); };
    return callbacks;
}

template <class F>
void with_context(WatcherApp& app, Frame& frame, F&& draw, ImFont* monospace = nullptr)
{
    form_model::PanelCallbacks callbacks = callbacks_for(app, frame);
    form_model::PanelContext context { app.form, app.status_message, app.editing_id,
        app.settings_open, app.autostart_on, app.font_override, app.sound_override,
        app.last_check_now, app.option_rx, *app.flags, app.status.get(), callbacks, monospace,
        &app.row_note };
    draw(context);
}

void draw_settings_section(WatcherApp& app, Frame& frame, const panels::StatusSnapshot& snapshot)
{
    with_context(app, frame, [&](const form_model::PanelContext& context) {
        panels::watch_form_section(context, snapshot);
    });
}

void draw_watch_list(WatcherApp& app, Frame& frame, const panels::StatusSnapshot& snapshot)
{
    with_context(app, frame, [&](const form_model::PanelContext& context) {
        panels::watch_list_panel(context, snapshot);
    });
}

void draw_alerts_header(WatcherApp& app, Frame& frame, const panels::StatusSnapshot& snapshot)
{
    with_context(app, frame, [&](const form_model::PanelContext& context) {
        panels::recent_alerts_header(context, snapshot.recent_alerts);
    });
}

void draw_alert_rows(WatcherApp& app, Frame& frame, const panels::StatusSnapshot& snapshot)
{
    // Times and prices in NanumGothicCoding at the alert text size.
    float size = panels::alert_text_size(app.font_override.value_or(snapshot.font_size));
    ImFont* monospace = ui::font_book::window_fonts().font(ui::font_book::Family::Monospace, size);
    with_context(
        app, frame,
        [&](const form_model::PanelContext& context) {
            panels::recent_alert_list(context, snapshot);
        },
        monospace);
}

} // namespace

void central_panel(WatcherApp& app, Frame& frame, const panels::StatusSnapshot& snapshot)
{
    ImGui::BeginChild("##central_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_None);
    central_content(app, frame, snapshot);
    ImGui::EndChild();
}

void central_content(WatcherApp& app, Frame& frame, const panels::StatusSnapshot& snapshot)
{
    ui::gap(4);
    if (app.settings_open) {
        // The group frame, with its margin inside the border on every side:
        // its fill and border are painted under the content once its size
        // is known.
        const ImVec2 margin(12, 10);
        ui::begin_frame_group(margin);
        ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
        draw_settings_section(app, frame, snapshot);
        ImGui::PopItemWidth();
        auto [outer_min, outer_max] = ui::end_frame_group(margin, ui::Rgba { 38, 33, 18 }.packed(),
            ui::theme::kAmber.with_alpha(170).packed(), 1.4f, ImGui::GetStyle().FrameRounding);
        // The accent bar over the frame's left edge.
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(outer_min.x + 1, outer_min.y + 1),
            ImVec2(outer_min.x + 5, outer_max.y - 1), ui::theme::kAmber.packed(), 0.0f);
    }
    ui::gap(2);
    draw_watch_list(app, frame, snapshot);
    ui::gap(14);
    ImGui::Separator();
    draw_alerts_header(app, frame, snapshot);
    draw_alert_rows(app, frame, snapshot);
}

} // namespace quorvel::app
