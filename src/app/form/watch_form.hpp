#pragma once
// The add-and-edit form of the settings section: the side selector and its
// hint, the two-column grid (name, URL, the options loader, one combo per
// loaded option group, the limit, the quantity condition, keywords,
// switches) and the buttons row. The state changes are plain functions; the
// drawing calls them.

#include "app/form_model/panel_context.hpp"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::app::form {

/// The field width W for the section's available width: minus 104, clamped
/// to 150..300.
float form_field_width(float available_width);

/// A click on a side of the selector: sets `buy_side` and, when the URL
/// contains "://", writes its "sell" key ("sell" or "buy"). Not a URL edit.
void select_side(form_model::WatchForm& form, bool buy_side);

/// The URL field changed: the side follows a non-empty "sell" value, the
/// loaded options are forgotten, and `url_changed_at` := `now`.
void url_field_changed(form_model::WatchForm& form, std::chrono::steady_clock::time_point now);

/// The loader row's status line and whether it is the error colour.
struct OptionsStatus {
    std::string text;
    bool is_error = false;
    bool loading = false;
};
OptionsStatus options_status(const form_model::WatchForm& form);

/// Whether "옵션 불러오기" is enabled: a non-blank URL and no load under way.
bool options_load_enabled(const form_model::WatchForm& form);

/// The label a group's combo shows for the current choice: the first option
/// whose value equals it, else "전체".
std::string option_choice_label(const ListingOptionGroup& group, const form_model::WatchForm& form);

/// Option rows a list page is expected to bring before they have loaded
/// (the marketplace's "서버" and "거래 방식").
inline constexpr std::size_t kExpectedOptionRows = 2;

/// What fills the grid between "거래소 옵션" and the limit in this frame.
struct OptionRows {
    /// The loaded groups (without "sell"), one combo row each.
    std::vector<ListingOptionGroup> groups;
    /// A row saying the options are loading, where they will be.
    bool loading_line = false;
    /// Empty rows after those, holding the place of rows not (yet) there.
    std::size_t blank_rows = 0;
};
/// The option rows for the form's state. While the URL's options are
/// awaited (a load under way, or due for a URL edited since the last one),
/// the place of at least `kExpectedOptionRows` rows is held; the place never
/// shrinks below what was held before (`option_rows_held`, updated here),
/// so the rows below stay where they were when options arrive or go.
OptionRows option_rows(form_model::WatchForm& form);

/// The side hint under the selector.
const char* side_hint(bool buy_side);

/// The side selector row.
void direction_selector(form_model::WatchForm& form);
/// The form's grid; returns true when "옵션 불러오기" was clicked.
bool watch_form_grid(const form_model::PanelContext& context, float field_width);
/// The buttons row ("감시 추가" / "수정 저장", "취소") and the status message.
void watch_form_buttons(const form_model::PanelContext& context, std::string_view config_path);

} // namespace quorvel::app::form
