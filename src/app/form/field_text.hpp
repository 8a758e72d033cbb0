#pragma once
// Text as the toolkit's text fields hold it. The toolkit keeps characters in
// 16 bits: anything beyond U+FFFF (emoji, rare Hanja) would come out of a
// field as U+FFFD, whether typed, pasted or loaded from cfg.json. So every
// such character enters the field's edit buffer as a stand-in from the
// private-use area and leaves it as itself: a field saves exactly what the
// user typed.
//
// A stand-in stands for one character for the whole run (the table only
// grows), so an edit buffer stays valid over frames. Private-use characters
// that reach a field themselves get stand-ins too, so the translation back
// can tell them from the stand-ins. The shell translates what reaches the
// fields from outside (typed text, the clipboard) with
// `install_field_text_translation`; `text_field` translates its own text.
//
// Used on the window's thread; the table is locked all the same, because
// SDL may deliver events from the thread that pushes them.

#include <imgui.h>

#include <string>
#include <string_view>

namespace quorvel::app::form {

/// The first and last stand-in (the Basic Multilingual Plane's private-use
/// area).
inline constexpr char32_t kFirstStandIn = 0xE000;
inline constexpr char32_t kLastStandIn = 0xF8FF;

/// `text` with each character beyond U+FFFF or in the stand-in range
/// replaced by its stand-in. Ill-formed bytes are kept as they are.
std::string to_field_text(std::string_view text);

/// `text` with each stand-in replaced by the character it stands for; the
/// inverse of `to_field_text`.
std::string from_field_text(std::string_view text);

/// Translates typed text (SDL's text input events) and the clipboard's text
/// into field text, and what a field copies back: the toolkit's clipboard
/// functions of `io` are wrapped, and an SDL event watch takes typed text
/// with characters that need stand-ins out of the text events as they are
/// queued, for the active field's `insert_typed_field_text`. After the
/// toolkit's SDL back end is set up; SDL_Quit ends the watch.
void install_field_text_translation(ImGuiIO& io);

/// Hands text typed outside SDL's text events (what the input method
/// commits) to the fields as typed text: straight to the toolkit when it
/// holds no character that needs a stand-in, else to the active field's
/// `insert_typed_field_text`, in the order typed.
void add_typed_text(std::string_view text);

/// The callback of a text field (with ImGuiInputTextFlags_CallbackAlways):
/// inserts at the cursor the typed text that the event watch took, in
/// field text, replacing the selection.
int insert_typed_field_text(ImGuiInputTextCallbackData* data);

} // namespace quorvel::app::form
