#pragma once
// The advert card at the bottom of the main window.

#include "app/form_model/panel_context.hpp"

namespace quorvel::app::panels {

void advert_panel(const form_model::PanelContext& context);

} // namespace quorvel::app::panels
