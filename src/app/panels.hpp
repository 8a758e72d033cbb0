#pragma once
// The main window's three panels: the header with the status line, the
// advert card, and the central scroll area.

#include "app/window_records.hpp"
#include "app/window_shell.hpp"

class WatcherApp;

void top_panel(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot);
void header_bar(WatcherApp& app, Frame& frame);
void header_buttons(WatcherApp& app, Frame& frame, float row_top, float row_height);
void status_line(const std::string& status_text, bool running);
void advert_panel(WatcherApp& app);
void central_panel(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot);
void central_content(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot);

/// Lays the three panels out over the whole window and draws them.
void draw_panels(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot);
