#pragma once
// The blocks of the central panel that the settings, watch-list and alert
// code draw. The layout (top_panel, advert_panel, central_panel) calls them
// in their places.

#include "app/window_records.hpp"
#include "app/window_shell.hpp"

class WatcherApp;

/// The settings section's content, inside the amber group frame.
void watch_form_section(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot);
/// The watch list with its heading.
void watch_list(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot);
/// The row above the recent alerts (heading and buttons).
void recent_alerts_header(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot);
/// The recent alert rows, or their empty note.
void alert_rows(WatcherApp& app, Frame& frame, const StatusSnapshot& snapshot);
