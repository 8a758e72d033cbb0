#pragma once
// A single-line text field bound to a std::string, with a width and a hint
// shown while it is empty. It keeps every character of the text, those the
// toolkit cannot hold included (field_text.hpp).

#include <string>

namespace quorvel::app::form {

/// Draws the field (its identifier is `id`, not shown); true when the text
/// changed in this frame.
bool text_field(const char* id, std::string& text, float width, const char* hint);

} // namespace quorvel::app::form
