#pragma once

namespace quorvel::app {

// What every dialog over the main window shares: a title bar without
// buttons, not resizable or collapsible, centred on the window and sized by
// its content; and its buttons, which the widget probe records.

/// Begins the dialog `title`; true when its content is to be drawn. Call
/// end_dialog() in either case.
bool begin_dialog(const char* title);
void end_dialog();

/// A button with the theme's margin, recorded under its label.
bool dialog_button(const char* label);

} // namespace quorvel::app
