#pragma once
// The texts of the status and the form that the window draws at the body
// size through the toolkit's own widgets (hover texts, typed text, combo
// choices), asked of the font book once per frame so that every character
// in them is baked.

#include "app/form_model/watch_form_state.hpp"
#include "app/panels/status_snapshot.hpp"

#include <string_view>

namespace quorvel::app::panels {

/// Asks the font book for the characters of the snapshot's and the form's
/// texts at the body size.
void note_shown_texts(const StatusSnapshot& snapshot, const form_model::WatchForm& form,
    std::string_view status_message);

} // namespace quorvel::app::panels
