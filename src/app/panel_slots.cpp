// The central panel's blocks: the settings section with the watch form, the
// watch list and the recent alerts, drawn by the panels library over the
// application record's fields.

#include "app/panel_slots.hpp"

#include "app/form/watch_form.hpp"
#include "app/panels/font_book.hpp"
#include "app/panels/recent_alerts_panel.hpp"
#include "app/panels/watch_list_panel.hpp"
#include "app/watcher_app.hpp"
#include "integration/shortcuts.hpp"
#include "integration/toast.hpp"

namespace {

// The desktop integration as the panels call it; a repaint request goes to
// this frame's commands.
PanelCallbacks callbacks_for(WatcherApp& app, Frame& frame)
{
    PanelCallbacks callbacks;
    callbacks.open_url = [&app](const std::string& url) {
        if (app.services.open_url)
            app.services.open_url(url);
    };
    callbacks.preview_sound = [](NotifySound sound) { preview_sound(sound); };
    callbacks.set_autostart = [](bool on) { return set_autostart(on); };
    callbacks.create_desktop_shortcut = [&app]() -> Result<void> {
        if (!app.services.create_desktop_shortcut)
            return fail("");
        if (auto error = app.services.create_desktop_shortcut())
            return fail(*error);
        return {};
    };
    callbacks.request_repaint = [&frame] { frame.commands.request_repaint(0); };
    return callbacks;
}

template <class F>
void with_context(WatcherApp& app, Frame& frame, F&& draw, ImFont* monospace = nullptr)
{
    PanelCallbacks callbacks = callbacks_for(app, frame);
    PanelContext context { app.form, app.status_message, app.editing_id, app.settings_open,
        app.autostart_on, app.font_override, app.sound_override, app.last_check_now, app.option_rx,
        *app.flags, app.status.get(), callbacks, monospace };
    draw(context);
}

} // namespace

void watch_form_section(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot)
{
    with_context(
        app, frame, [&](const PanelContext& context) { watch_form_section(context, snapshot); });
}

void watch_list(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot)
{
    with_context(
        app, frame, [&](const PanelContext& context) { watch_list_panel(context, snapshot); });
}

void recent_alerts_header(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot)
{
    with_context(app, frame, [&](const PanelContext& context) {
        recent_alerts_header(context, snapshot.recent_alerts);
    });
}

void alert_rows(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot)
{
    // Times and prices in NanumGothicCoding at the alert text size.
    float size = alert_text_size(app.font_override.value_or(snapshot.font_size));
    ImFont* monospace = font_book::window_fonts().font(font_book::Family::Monospace, size);
    with_context(
        app, frame, [&](const PanelContext& context) { recent_alert_list(context, snapshot); },
        monospace);
}
