#pragma once
// The settings section of the central panel: the settings rows, then the
// add-and-edit form under its heading.

#include "app/form/window_fields.hpp"
#include "app/panels/status_snapshot.hpp"

namespace quorvel {

/// The whole settings section's content, once per frame while it is open.
void watch_form_section(const PanelContext& context, const StatusSnapshot& snapshot);

} // namespace quorvel
