#pragma once

#include <string_view>

namespace quorvel::app::shell {

// What every dialog over the main window shares: a title bar without
// buttons, not resizable or collapsible, centred on the window and sized by
// its content; its texts, which wrap so that the dialog fits the window at
// every window size; and its buttons, which the widget probe records.

/// Begins the dialog `title`; true when its content is to be drawn. Call
/// end_dialog() in either case. The probe records the dialog's rectangle
/// under its title.
bool begin_dialog(const char* title);
void end_dialog();

/// The width at which a dialog's texts wrap: a comfortable line, or less
/// when the window leaves less room.
float dialog_text_width();

/// `text` in strong text, wrapped at dialog_text_width().
void dialog_heading(std::string_view text);

/// The notes of a release in grey fine print, wrapped at
/// dialog_text_width(). Notes taller than the room the window leaves scroll
/// inside an area of their own, so that what follows (a gap of `gap_after`
/// and one row of buttons) stays visible. The probe records the notes under
/// "업데이트 내용".
void dialog_notes(std::string_view notes, float gap_after);

/// A button with the theme's margin, recorded under its label.
bool dialog_button(const char* label);

} // namespace quorvel::app::shell
