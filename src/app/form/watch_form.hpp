#pragma once
// The add-and-edit form of the settings section: the side selector and its
// hint, the two-column grid (name, URL, the options loader, one combo per
// loaded option group, the limit, the quantity condition, keywords,
// switches) and the buttons row. The state changes are plain functions; the
// drawing calls them.

#include "app/form/panel_context.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace quorvel::app::form {

/// The field width W for the section's available width: minus 104, clamped
/// to 150..300.
float form_field_width(float available_width);

/// A click on a side of the selector: sets `buy_side` and, when the URL
/// contains "://", writes its "sell" key ("sell" or "buy"). Not a URL edit.
void select_side(document::WatchForm& form, bool buy_side);

/// The URL field changed: the side follows a non-empty "sell" value, the
/// loaded options are forgotten, and `url_changed_at` := `now`.
void url_field_changed(document::WatchForm& form, std::chrono::steady_clock::time_point now);

/// The loader row's status line and whether it is the error colour.
struct OptionsStatus {
    std::string text;
    bool is_error = false;
    bool loading = false;
};
OptionsStatus options_status(const document::WatchForm& form);

/// Whether "옵션 불러오기" is enabled: a non-blank URL and no load under way.
bool options_load_enabled(const document::WatchForm& form);

/// The label a group's combo shows for the current choice: the first option
/// whose value equals it, else "전체".
std::string option_choice_label(const ListingOptionGroup& group, const document::WatchForm& form);

/// The side hint under the selector.
const char* side_hint(bool buy_side);

/// The side selector row.
void direction_selector(document::WatchForm& form);
/// The form's grid; returns true when "옵션 불러오기" was clicked.
bool watch_form_grid(const PanelContext& context, float field_width);
/// The buttons row ("감시 추가" / "수정 저장", "취소") and the status message.
void watch_form_buttons(const PanelContext& context, std::string_view config_path);

} // namespace quorvel::app::form
