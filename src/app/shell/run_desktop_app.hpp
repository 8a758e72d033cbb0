#pragma once
// The desktop mode: the browser-needed window when Chrome is missing, else
// the watch loop on its own thread and the main window on this one.

#include "app/shell/app_services.hpp"
#include "app/shell/window_shell.hpp"
#include "core/result.hpp"

namespace quorvel::app::shell {

/// Window options of the main window: "토링이", 540 × 640, at least
/// 400 × 440, the 64 × 64 brand icon, vertical sync.
WindowOptions main_window_options();

/// Runs the desktop application on the calling (main) thread until its
/// window has closed for good, then stops and joins the loop thread. Errors:
/// the toolkit's message, or "Chrome 안내 팝업 실행 실패: {}".
[[nodiscard]] Result<void> run_desktop_app(
    const AppServices& services, const ShellHooks& hooks = {});

} // namespace quorvel::app::shell
