#pragma once

namespace quorvel::app {

// The advert card at the bottom of the main window.

class WatcherApp;

void advert_panel(WatcherApp& app);

} // namespace quorvel::app
