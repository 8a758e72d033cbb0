#pragma once
// The central scroll area of the main window, between the header and the
// advert card.

#include "app/form_model/panel_context.hpp"
#include "app/panels/status_snapshot.hpp"

namespace quorvel::app::panels {

void central_panel(const form_model::PanelContext& context, const StatusSnapshot& snapshot);
/// The settings section (while open), the watch list and the recent alerts.
void central_content(const form_model::PanelContext& context, const StatusSnapshot& snapshot);

} // namespace quorvel::app::panels
