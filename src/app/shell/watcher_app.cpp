// The main window's creation and its per-frame update. Everything here runs
// on the main thread; the watch loop is met only through the shared status
// and the flags.

#include "app/shell/watcher_app.hpp"

#include "app/form/option_load.hpp"
#include "app/panels/shown_text.hpp"
#include "app/shell/dialogs.hpp"
#include "app/shell/frame_decisions.hpp"
#include "app/ui/korean_font.hpp"
#include "app/ui/theme.hpp"
#include "core/console.hpp"
#include "core/version.hpp"
#include "integration/brand_icon.hpp"
#include "integration/shortcuts.hpp"
#include "integration/toast.hpp"

#include <fmt/format.h>

namespace quorvel::app::shell {

// Copies the fields the panels show while the status lock is held, so drawing never holds it. If
// with_locked yields no value, the panels get a default snapshot instead.
panels::StatusSnapshot take_snapshot(PoisonLock<runtime::SharedStatus>& status)
{
    auto copy = status.with_locked([](runtime::SharedStatus& s) {
        return panels::StatusSnapshot {
            .config_path_text = s.config_path_text,
            .watch_rows = s.watch_rows,
            .status_text = s.status_text,
            .last_poll_text = s.last_poll_text,
            .recent_alerts = s.recent_alerts,
            .running = s.running,
            .font_size = s.font_size,
            .sound = s.sound,
        };
    });
    return copy ? std::move(*copy) : panels::StatusSnapshot {};
}

// Builds the main window's state once the toolkit context exists. It copies the services and keeps
// the shared status and flags that the loop also uses. It installs the font and theme and sets up
// the optional tray. It reads the first-run, autostart, home-prompt and update-notice states once.
std::unique_ptr<WatcherApp> WatcherApp::create(runtime::SharedStatusHandle status,
    runtime::ControlFlagsHandle flags, const AppServices& services)
{
    std::unique_ptr<WatcherApp> app(new WatcherApp());
    app->services = services;
    app->status = std::move(status);
    app->flags = std::move(flags);

    ui::install_korean_font();
    ui::apply_theme();

    std::vector<platform::TrayMenuEntry> menu {
        { std::string(kToggleItemId), "감시 중지" },
        { std::string(kOpenItemId), "열기" },
        { "", "", true },
        { std::string(kQuitItemId), "종료" },
    };
    // The ids are kept so that tray menu events and set_toggle_text name the same items the menu
    // was built with.
    app->toggle_item_id = std::string(kToggleItemId);
    app->open_item_id = std::string(kOpenItemId);
    app->quit_item_id = std::string(kQuitItemId);

    integration::IconRgba icon = integration::brand_icon_rgba(32);
    // The tray is optional. Without make_tray, or when it fails, tray_icon stays empty and update
    // skips the tray. The failure is only printed, and icon-image failures get their own message.
    if (app->services.make_tray) {
        auto tray = app->services.make_tray(
            kTrayTooltip, icon.rgba, icon.width, icon.height, menu, kOpenItemId);
        if (tray) {
            app->tray_icon = std::move(*tray);
        } else if (tray.error().kind() == ErrorKind::IconImage) {
            print_err_line(
                fmt::format("[app] 트레이 아이콘 생성 실패(무시): {}", tray.error().message()));
        } else {
            print_err_line(fmt::format("[app] 트레이 생성 실패(무시): {}", tray.error().message()));
        }
    }

    app->show_start_window = app->services.is_first_run();
    app->autostart_on = app->services.autostart_enabled();
    app->show_home_prompt = app->services.should_show_home_prompt();
    // The notice is consumed either way; only one for this very version is
    // shown.
    if (auto notice = app->services.take_update_notice();
        notice && notice->version == kRunningVersion)
        app->update_notice = std::move(notice);
    return app;
}

// The text is kept even without a tray, and the tray's toggle item follows it when there is one.
void WatcherApp::set_toggle_text(std::string_view text)
{
    toggle_item_text = std::string(text);
    if (tray_icon)
        tray_icon->set_item_text(toggle_item_id, text);
}

form_model::PanelCallbacks WatcherApp::panel_callbacks(Frame& frame)
{
    // The panels skip an empty function themselves; the URL opener takes a
    // string_view, and a wrapped empty function would not be empty.
    form_model::PanelCallbacks callbacks;
    if (services.open_url)
        callbacks.open_url = [this](const std::string& url) { services.open_url(url); };
    callbacks.preview_sound = [](records::NotifySound sound) { integration::preview_sound(sound); };
    callbacks.set_autostart = [](bool on) { return integration::set_autostart(on); };
    callbacks.create_desktop_shortcut = services.create_desktop_shortcut;
    // This captures frame by reference, so these callbacks are only valid during this update call.
    callbacks.request_repaint = [&frame] { frame.commands.request_repaint(0); };
    return callbacks;
}

// Runs once per frame in a fixed order: repaint request, tray queues, option loads, first-frame
// resize, the dialogs, close interception, the panels, and last the close dialog.
void WatcherApp::update(Frame& frame)
{
    WindowCommands& commands = frame.commands;

    // Frames keep coming while the window is idle or hidden: the tray's
    // queues and the flags are only looked at here.
    commands.request_repaint(repaint_delay_ms(frame.input));

    if (tray_icon) {
        tray_icon->pump();
        // Both tray queues are drained fully each frame. A menu event that returns text changes
        // the toggle item's label.
        while (auto id = tray_icon->next_menu_event()) {
            if (auto text = handle_menu_event(*id, quitting, *flags, commands))
                set_toggle_text(*text);
        }
        while (auto event = tray_icon->next_icon_event())
            handle_icon_event(*event, commands);
    }

    // The filter-option result of a load, then the debounced start of one.
    form::option_load_frame_steps(
        form, option_rx, editing_id.has_value(), std::chrono::steady_clock::now());

    if (!first_frame_done) {
        first_frame_done = true;
        // This is done on the first frame only, from that frame's inner size.
        first_frame_resize(frame.input.inner_size, commands);
    }

    if (show_start_window)
        start_window(*this);

    // The manifest is copied out under the lock. A lock that yields nothing counts as no update.
    auto locked = status->with_locked([](runtime::SharedStatus& s) { return s.update; });
    std::optional<records::UpdateManifest> update = locked ? std::move(*locked) : std::nullopt;
    // Its answer also goes to homepage_prompt_shown, together with the pending notice and the
    // start window, when the home prompt is decided.
    bool new_version = new_version_window_shown(
        update, update_notice.has_value(), show_start_window, dismissed_version);

    if (update_notice)
        update_done_window(*this);
    if (new_version)
        new_version_window(*this, *update);
    if (homepage_prompt_shown(
            show_home_prompt, update_notice.has_value(), new_version, show_start_window))
        homepage_prompt(*this);

    intercept_close(quitting, frame.input.close_requested, show_close_dialog, commands);

    // The snapshot is taken each frame after the dialogs, so the panels draw the status as the
    // loop last left it.
    panels::StatusSnapshot snapshot = take_snapshot(*status);
    panels::note_shown_texts(snapshot, form, status_message);
    form_model::PanelCallbacks callbacks = panel_callbacks(frame);
    form_model::PanelContext context { form, status_message, editing_id, settings_open,
        autostart_on, font_override, sound_override, last_check_now, option_rx, *flags,
        status.get(), callbacks, nullptr, &row_note };
    // The pause callback passes toggle_pause's returned text to set_toggle_text, so the tray label
    // follows the flags.
    panels::draw_panels(
        { context, snapshot, [this] { set_toggle_text(toggle_pause(*flags)); } }, panel_heights_);

    // This is drawn after the panels, once intercept_close has seen this frame's close request.
    if (show_close_dialog)
        close_dialog(*this, frame);
}

} // namespace quorvel::app::shell
