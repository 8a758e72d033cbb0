/*
 * Turns frame input, tray events and window state into settings on WindowCommands, ControlFlags
 * and the caller's booleans. Each function writes only the fields it names. begin_quit is shared
 * by the close dialog and the tray's quit item, and it sets quitting, which makes intercept_close
 * let the following close through. The two *_shown predicates rank the start-up dialogs: the start
 * window and the update notice come first, then the new version, then the homepage prompt.
 */
#include "app/shell/frame_decisions.hpp"

namespace quorvel::app::shell {

int repaint_delay_ms(const FrameInput& input)
{
    // For example, a held button with focus gives 0, an idle focused frame gives 100 and an idle
    // unfocused one gives 300.
    if (input.pointer_button_down || input.non_motion_event)
        return 0;
    return input.focused ? 100 : 300;
}

std::string_view toggle_pause(runtime::ControlFlags& flags)
{
    // Only the window's thread toggles the flag, so a load and a store lose
    // no update.
    bool paused = !flags.paused.load();
    flags.paused.store(paused);
    return paused ? "감시 시작" : "감시 중지";
}

void show_from_tray(WindowCommands& commands)
{
    commands.visible = true;
    commands.focus = true;
}

void move_to_tray(bool tray_host, WindowCommands& commands)
{
    if (tray_host)
        commands.visible = false;
    else
        commands.minimise = true;
}

void begin_quit(bool& quitting, runtime::ControlFlags& flags, WindowCommands& commands)
{
    quitting = true;
    flags.quit.store(true);
    commands.close = true;
}

std::optional<std::string_view> handle_menu_event(
    std::string_view id, bool& quitting, runtime::ControlFlags& flags, WindowCommands& commands)
{
    // Any other id matches no branch and returns nullopt with nothing changed.
    if (id == kQuitItemId) {
        begin_quit(quitting, flags, commands);
    } else if (id == kOpenItemId) {
        show_from_tray(commands);
    } else if (id == kToggleItemId) {
        std::string_view text = toggle_pause(flags);
        // Asks for a repaint with no delay so that the frame after the toggle reflects the new
        // state.
        commands.request_repaint(0);
        return text;
    }
    return std::nullopt;
}

void handle_icon_event(platform::TrayIconEvent event, WindowCommands& commands)
{
    if (event == platform::TrayIconEvent::Click || event == platform::TrayIconEvent::DoubleClick)
        show_from_tray(commands);
}

bool first_frame_resize(
    const std::optional<std::pair<int, int>>& inner_size, WindowCommands& commands)
{
    // Both sides must reach the minimum: 400 × 400 is resized because its height is below 420,
    // while 380 × 420 is left alone. An unknown size is never resized.
    if (!inner_size || (inner_size->first >= 380 && inner_size->second >= 420))
        return false;
    commands.inner_size = std::pair { 540, 640 };
    commands.outer_position = std::pair { 120, 120 };
    return true;
}

bool intercept_close(
    bool quitting, bool close_requested, bool& show_close_dialog, WindowCommands& commands)
{
    // After begin_quit, quitting is true, so the close it sent passes here without a dialog.
    if (quitting || !close_requested)
        return false;
    commands.cancel_close = true;
    show_close_dialog = true;
    return true;
}

bool new_version_window_shown(const std::optional<records::UpdateManifest>& update,
    bool update_notice_present, bool show_start_window,
    const std::optional<std::string>& dismissed_version)
{
    // The dismissal matches only the exact version string, so a later release with a different
    // version shows the window again.
    return update && !update_notice_present && !show_start_window
        && (!dismissed_version || *dismissed_version != update->version);
}

bool homepage_prompt_shown(bool show_home_prompt, bool update_notice_present,
    bool new_version_shown, bool show_start_window)
{
    // While the new version window shows, the prompt waits, which puts the prompt last in the
    // ranking.
    return show_home_prompt && !update_notice_present && !new_version_shown && !show_start_window;
}

} // namespace quorvel::app::shell
