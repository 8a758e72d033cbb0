#pragma once
// What the window's watch list, recent alerts, settings rows and watch form
// read and change, handed to their drawing functions explicitly so that they
// do not depend on the application record.
//
// The window builds a `PanelContext` every frame from these fields of its
// application record: `form`, `status_message`, `editing_id`,
// `settings_open`, `autostart_on`, `font_override`, `sound_override`,
// `last_check_now`, `option_rx`, the shared status and the flags; and it
// fills `PanelCallbacks` with the desktop integration's functions. Where in
// the frame each panel is drawn is told beside the frame, in
// app/window_shell.cpp. For Korean typing see app/form/korean_input.hpp.

#include "app/form_model/option_channel.hpp"
#include "app/form_model/watch_form_state.hpp"
#include "core/result.hpp"
#include "runtime/shared_status.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

struct ImFont;

namespace quorvel::app::form_model {

/// The result of a watch row's action ("삭제", a failed "수정"), shown in
/// that row, where the button was pressed, for as long as it is the status
/// message: the next action that sets another message takes it away.
struct RowNote {
    /// The row's id and URL.
    std::string row;
    std::string text;
};

/// The application record's fields that the panels and the form use, for
/// code that holds them together (the tests do); `PanelContext` takes them
/// one by one.
struct PanelFields {
    /// Result line of the last form or row action; empty shows nothing.
    std::string status_message;
    /// Id of the watch loaded into the form; none means the form adds.
    std::optional<std::string> editing_id;
    /// The settings and form section is shown.
    bool settings_open = false;
    /// State of the autostart checkbox (`autostart_enabled` at start).
    bool autostart_on = false;
    /// Text size and alert sound picked in the window until the loop reports them.
    std::optional<records::FontSize> font_override;
    std::optional<records::NotifySound> sound_override;
    /// Last click of "지금 불러오기".
    std::optional<std::chrono::steady_clock::time_point> last_check_now;
    /// The filter-option load in progress.
    std::optional<OptionReceiver> option_rx;
    /// The row whose action set `status_message`.
    std::optional<RowNote> row_note;
};

/// The desktop integration's functions, as the panels call them. An empty
/// function is skipped (and, for the two fallible ones, reported as a failure
/// with an empty text).
struct PanelCallbacks {
    std::function<void(const std::string& url)> open_url;
    std::function<void(records::NotifySound sound)> preview_sound;
    std::function<Result<void>(bool enable)> set_autostart;
    std::function<Result<void>()> create_desktop_shortcut;
    /// Asks the shell for the next frame at once.
    std::function<void()> request_repaint;
    /// The option loader threads run; empty means `load_site_options`.
    OptionLoader option_loader;
    /// The monotonic clock (a seam for tests); empty means steady_clock.
    std::function<std::chrono::steady_clock::time_point()> now;
};

/// One frame's view of everything above.
struct PanelContext {
    WatchForm& form;
    std::string& status_message;
    std::optional<std::string>& editing_id;
    bool& settings_open;
    bool& autostart_on;
    std::optional<records::FontSize>& font_override;
    std::optional<records::NotifySound>& sound_override;
    std::optional<std::chrono::steady_clock::time_point>& last_check_now;
    std::optional<OptionReceiver>& option_rx;
    runtime::ControlFlags& flags;
    /// The shared status: only `recent_alerts` is ever emptied through it.
    PoisonLock<runtime::SharedStatus>* status;
    const PanelCallbacks& callbacks;
    /// The monospace font for times and prices; nullptr uses the current font.
    ImFont* monospace = nullptr;
    /// The row whose action set `status_message`; nullptr keeps no note.
    std::optional<RowNote>* row_note = nullptr;

    /// A context over fields held together.
    static PanelContext over(WatchForm& form, PanelFields& fields, runtime::ControlFlags& flags,
        PoisonLock<runtime::SharedStatus>* status, const PanelCallbacks& callbacks,
        ImFont* monospace = nullptr)
    {
        return PanelContext { form, fields.status_message, fields.editing_id, fields.settings_open,
            fields.autostart_on, fields.font_override, fields.sound_override, fields.last_check_now,
            fields.option_rx, flags, status, callbacks, monospace, &fields.row_note };
    }

    std::chrono::steady_clock::time_point now() const
    {
        return callbacks.now ? callbacks.now() : std::chrono::steady_clock::now();
    }
    void open_url(const std::string& url) const
    {
        if (callbacks.open_url)
            callbacks.open_url(url);
    }
    void request_repaint() const
    {
        if (callbacks.request_repaint)
            callbacks.request_repaint();
    }
};

} // namespace quorvel::app::form_model
