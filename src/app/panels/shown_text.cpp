/*
 * Before drawing, passes every text that toolkit widgets will draw at body size to the window's
 * font book. This covers status lines, watch rows with their failure lines, recent alerts, the
 * form's typed fields and loaded option labels, and the status message.
 */
#include "app/panels/shown_text.hpp"

#include "app/panels/watch_list_panel.hpp"
#include "app/ui/font_book.hpp"
#include "app/ui/theme.hpp"

namespace quorvel::app::panels {

void note_shown_texts(const StatusSnapshot& snapshot, const form_model::WatchForm& form,
    std::string_view status_message)
{
    auto& book = ui::font_book::window_fonts();
    // Every text is noted in the proportional family at the body size, the size these widgets draw
    // at.
    auto note = [&book](std::string_view text) {
        book.note(ui::font_book::Family::Proportional, ui::kBodyFontSize, text);
    };
    note(snapshot.status_text);
    note(snapshot.last_poll_text);
    note(snapshot.config_path_text);
    for (const runtime::WatchRow& row : snapshot.watch_rows) {
        if (row.name)
            note(*row.name);
        note(row.summary);
        if (row.failure) {
            // The formatted failure line is noted as well as the raw cause, because the watch list
            // draws both.
            note(watch_failure_text(*row.failure));
            note(row.failure->cause);
        }
    }
    for (const runtime::AlertRow& row : snapshot.recent_alerts) {
        note(row.title);
        note(row.kind_label);
        note(row.quantity_text);
        if (row.extra)
            note(*row.extra);
    }
    // All seven typed form fields, noted even when empty.
    for (std::string_view typed : { std::string_view(form.name), std::string_view(form.url),
             std::string_view(form.limit_price), std::string_view(form.quantity),
             std::string_view(form.include_keywords), std::string_view(form.exclude_keywords),
             std::string_view(form.exclude_sellers) })
        note(typed);
    for (const ListingOptionGroup& group : form.option_groups) {
        note(group.title);
        for (const ListingOption& option : group.options)
            note(option.label);
    }
    if (form.options_error)
        note(*form.options_error);
    note(status_message);
}

} // namespace quorvel::app::panels
