#pragma once
// The frame's decisions as plain functions over plain values, so they can be
// checked without a window: repaint pacing, tray events, the pause toggle,
// the first-frame size check, close interception and the dialog ranking.

#include "app/shell/window_shell.hpp"
#include "platform/tray.hpp"
#include "runtime/shared_status.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::app::shell {

/// Identifiers of the tray menu's items.
inline constexpr std::string_view kToggleItemId = "toggle";
inline constexpr std::string_view kOpenItemId = "open";
inline constexpr std::string_view kQuitItemId = "quit";

/// The next frame's delay: at once while a pointer button is held or after
/// any input but pointer movement; else 100 ms with focus, 300 ms without.
int repaint_delay_ms(const FrameInput& input);

/// Flips `paused` and returns the pause item's new text: "감시 시작" when
/// watching is now paused, "감시 중지" when it now runs.
std::string_view toggle_pause(runtime::ControlFlags& flags);

/// Shows and focuses the window (tray "열기" and clicks on the tray icon).
void show_from_tray(WindowCommands& commands);

/// Moves the window out of the way: hides it while a tray host shows the
/// icon, else minimises it, so the window can always be found again.
void move_to_tray(bool tray_host, WindowCommands& commands);

/// Begins the real exit: `quitting` and the quit flag set, the close sent.
void begin_quit(bool& quitting, runtime::ControlFlags& flags, WindowCommands& commands);

/// One menu event. Returns the pause item's new text when it was toggled.
std::optional<std::string_view> handle_menu_event(
    std::string_view id, bool& quitting, runtime::ControlFlags& flags, WindowCommands& commands);

/// One event of the tray icon: clicks show the window, pointer events don't.
void handle_icon_event(platform::TrayIconEvent event, WindowCommands& commands);

/// The first frame's check: a known inner size below 380 × 420 becomes
/// 540 × 640 at (120, 120). Returns whether it resized.
bool first_frame_resize(
    const std::optional<std::pair<int, int>>& inner_size, WindowCommands& commands);

/// Turns a close request into the close dialog unless a real exit was asked
/// for. Returns whether it intercepted.
bool intercept_close(
    bool quitting, bool close_requested, bool& show_close_dialog, WindowCommands& commands);

/// Whether the new-version window shows: a reported release, no update-done
/// notice, no start window, and not the version dismissed in this run.
bool new_version_window_shown(const std::optional<records::UpdateManifest>& update,
    bool update_notice_present, bool show_start_window,
    const std::optional<std::string>& dismissed_version);

/// Whether the homepage prompt shows: it waits until none of the other
/// start-up windows is showing.
bool homepage_prompt_shown(bool show_home_prompt, bool update_notice_present,
    bool new_version_shown, bool show_start_window);

} // namespace quorvel::app::shell
