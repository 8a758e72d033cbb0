#pragma once
// The main window's application record: what lives from one frame to the
// next, its creation (fonts, theme, tray, one-shot start-up state) and its
// per-frame update.

#include "app/form_model/option_channel.hpp"
#include "app/form_model/panel_context.hpp"
#include "app/form_model/watch_form_state.hpp"
#include "app/panels/main_panels.hpp"
#include "app/panels/status_snapshot.hpp"
#include "app/shell/app_services.hpp"
#include "app/shell/window_shell.hpp"
#include "platform/tray.hpp"
#include "runtime/shared_status.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace quorvel::app::shell {

/// The tray icon's title, shown by hosts in place of a tooltip.
inline constexpr std::string_view kTrayTooltip = "토링이 — 시세 등대";

class WatcherApp final : public ShellApp {
public:
    /// The creator the window shell calls once inside the opened window:
    /// installs the fonts and the theme, builds the tray icon with its menu
    /// (a failure is one "[app] …" line on standard error and no tray), and
    /// reads the one-shot start-up state.
    static std::unique_ptr<WatcherApp> create(runtime::SharedStatusHandle status,
        runtime::ControlFlagsHandle flags, const AppServices& services);

    void update(Frame& frame) override;

    /// The filter-option load in progress (filled by the form's loader).
    std::optional<std::future<form_model::OptionLoadResult>> option_rx;
    form_model::WatchForm form;
    /// Result line of the last form or row action.
    std::string status_message;
    /// The watch row whose action set `status_message`.
    std::optional<form_model::RowNote> row_note;
    std::unique_ptr<platform::TrayPort> tray_icon;
    std::string open_item_id { "open" };
    std::string quit_item_id { "quit" };
    std::optional<std::string> editing_id;
    std::optional<AppUpdateNotice> update_notice;
    /// The release for which "나중에" was pressed in this run.
    std::optional<std::string> dismissed_version;
    std::optional<std::chrono::steady_clock::time_point> last_check_now;
    runtime::SharedStatusHandle status;
    /// quit, paused, config_changed and check_now.
    runtime::ControlFlagsHandle flags;
    /// The pause item: its identifier and its current text.
    std::string toggle_item_id { "toggle" };
    std::string toggle_item_text { "감시 중지" };
    bool show_close_dialog = false;
    bool quitting = false;
    bool settings_open = false;
    bool first_frame_done = false;
    bool show_start_window = false;
    bool autostart_on = false;
    bool show_home_prompt = false;
    std::optional<records::FontSize> font_override;
    std::optional<records::NotifySound> sound_override;

    AppServices services;

    /// Whether a tray host shows the icon now (false without a tray).
    bool tray_host() const { return tray_icon != nullptr && tray_icon->host_connected(); }
    /// Sets the pause item's text (and remembers it).
    void set_toggle_text(std::string_view text);

private:
    WatcherApp() = default;
    panels::PanelHeights panel_heights_;
    /// The desktop's functions as the panels call them; a repaint request
    /// goes to `frame`'s commands.
    form_model::PanelCallbacks panel_callbacks(Frame& frame);
};

/// Copies the shared status's panel fields; the empty snapshot when the lock
/// is poisoned.
panels::StatusSnapshot take_snapshot(PoisonLock<runtime::SharedStatus>& status);

} // namespace quorvel::app::shell
