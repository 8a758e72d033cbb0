#pragma once
// The buttons of one watch row: open its list page, load it into the form
// for editing, delete it from cfg.json.

#include "app/form_model/panel_context.hpp"

#include <string>
#include <string_view>

namespace quorvel::app::panels {

/// The address "열기" opens: the adapter's list URL sorted by lowest price
/// when a site adapter serves the URL, else the URL unchanged.
std::string watch_open_url(std::string_view url);

/// "수정": loads the watch into the form (see load_watch_for_edit) and asks
/// for a repaint; a watch that cannot be loaded leaves its message as the
/// row's note.
void edit_watch_row(const form_model::PanelContext& context, const runtime::WatchRow& row,
    std::string_view config_path);
/// "삭제": removes every watch with the row's URL; its message, success or
/// the error that kept the file as it was, becomes the row's note.
void delete_watch_row(const form_model::PanelContext& context, const runtime::WatchRow& row,
    std::string_view config_path);

/// Draws "열기", "수정", "삭제", the row's summary and, while the status
/// message is still the one an action of this row set, that message under
/// them; and performs the click.
void watch_row_actions(const form_model::PanelContext& context, const runtime::WatchRow& row,
    std::string_view config_path);

} // namespace quorvel::app::panels
