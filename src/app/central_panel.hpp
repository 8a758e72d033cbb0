#pragma once
// The central scroll area of the main window, between the header and the
// advert card.

#include "app/panels/status_snapshot.hpp"
#include "app/window_shell.hpp"

namespace quorvel::app {

class WatcherApp;

void central_panel(WatcherApp& app, Frame& frame, const panels::StatusSnapshot& snapshot);
/// The settings section (while open), the watch list and the recent alerts.
void central_content(WatcherApp& app, Frame& frame, const panels::StatusSnapshot& snapshot);

} // namespace quorvel::app
