#pragma once
// The settings section of the central panel: the settings rows, then the
// add-and-edit form under its heading.

#include "app/form_model/panel_context.hpp"
#include "app/panels/status_snapshot.hpp"

namespace quorvel::app::panels {

/// The whole settings section's content, once per frame while it is open.
void watch_form_section(const form_model::PanelContext& context, const StatusSnapshot& snapshot);

} // namespace quorvel::app::panels
