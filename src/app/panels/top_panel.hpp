#pragma once
// The header of the main window: brand, version and slogan, the "홈페이지",
// "설정" and pause buttons, and the status line under them.

#include "app/panels/main_panels.hpp"

#include <string>

namespace quorvel::app::panels {

void top_panel(const MainPanels& panels);
void header_bar(const MainPanels& panels);
void header_buttons(const MainPanels& panels, float row_top, float row_height);
void status_line(const std::string& status_text, bool running);

} // namespace quorvel::app::panels
