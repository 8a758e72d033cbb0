#pragma once
// The header of the main window: brand, version and slogan, the "홈페이지",
// "설정" and pause buttons, and the status line under them.

#include "app/panels/status_snapshot.hpp"
#include "app/window_shell.hpp"

#include <string>

namespace quorvel::app {

class WatcherApp;

void top_panel(WatcherApp& app, Frame& frame, const panels::StatusSnapshot& snapshot);
void header_bar(WatcherApp& app, Frame& frame);
void header_buttons(WatcherApp& app, Frame& frame, float row_top, float row_height);
void status_line(const std::string& status_text, bool running);

} // namespace quorvel::app
