#pragma once
// The frame's private copy of the shared status fields the panels draw.

#include "records/enums.hpp"
#include "runtime/shared_status.hpp"

#include <string>
#include <vector>

namespace quorvel {

/// The frame's private copy of the shared status fields the panels draw. A
/// new snapshot holds the empty values, taken too when the lock is poisoned.
struct StatusSnapshot {
    std::string config_path_text;
    std::vector<WatchRow> watch_rows;
    std::string status_text;
    std::string last_poll_text;
    std::vector<AlertRow> recent_alerts;
    bool running = false;
    FontSize font_size = FontSize::Normal;
    NotifySound sound = NotifySound::Default;
};

} // namespace quorvel
