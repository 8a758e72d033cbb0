#pragma once
// The frame's private copy of the shared status fields the panels draw.

#include "records/enums.hpp"
#include "runtime/shared_status.hpp"

#include <string>
#include <vector>

namespace quorvel::app::panels {

/// The frame's private copy of the shared status fields the panels draw. A
/// new snapshot holds the empty values, taken too when the lock is poisoned.
struct StatusSnapshot {
    std::string config_path_text;
    std::vector<runtime::WatchRow> watch_rows;
    std::string status_text;
    std::string last_poll_text;
    std::vector<runtime::AlertRow> recent_alerts;
    bool running = false;
    records::FontSize font_size = records::FontSize::Normal;
    records::NotifySound sound = records::NotifySound::Default;
};

} // namespace quorvel::app::panels
