#pragma once
// The main window's three panels, laid out over the whole window: the header
// at the top, the advert card at the bottom and the central scroll area
// between them.

#include "app/form_model/panel_context.hpp"
#include "app/panels/status_snapshot.hpp"

#include <functional>

namespace quorvel::app::panels {

/// What the three panels read and change in one frame.
struct MainPanels {
    /// The form, the settings toggle, the flags and the desktop's functions.
    const form_model::PanelContext& context;
    const StatusSnapshot& snapshot;
    /// Pauses or resumes watching (the header's button), with the tray's
    /// pause item following.
    std::function<void()> toggle_pause;
};

/// The header's and the advert card's heights in the last frame: the central
/// panel is laid out between them.
struct PanelHeights {
    float top = 80.0f;
    float bottom = 80.0f;
};

/// Lays the three panels out over the whole window and draws them.
void draw_panels(const MainPanels& panels, PanelHeights& heights);

} // namespace quorvel::app::panels
