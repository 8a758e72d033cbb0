#pragma once
// The main window's layout of its three panels.

#include "app/panels/status_snapshot.hpp"
#include "app/window_shell.hpp"

namespace quorvel::app {

class WatcherApp;

/// Lays the three panels out over the whole window and draws them.
void draw_panels(WatcherApp& app, Frame& frame, const panels::StatusSnapshot& snapshot);

} // namespace quorvel::app
