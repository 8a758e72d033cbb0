#pragma once
// Korean typing in the window. The syllable being composed stays with the
// desktop's input method until it is finished; the window draws it at the
// text cursor of the field being edited, underlined, and places the input
// method's own windows beside that cursor.
//
// The shell calls `prepare_korean_text_input()` before SDL_Init, and
// `install_ime_position_callback(ImGui::GetIO())` after the ImGui SDL
// backend has been initialised for the window. It hands the input method's
// composition over with `set_composition`; `text_field` draws it.

#include <imgui.h>

#include <optional>
#include <string>

namespace quorvel::app::form {

/// Sets SDL_HINT_IME_INTERNAL_EDITING to "1": the window draws the
/// composition itself.
void prepare_korean_text_input();

/// ImGui's IME position callback: places SDL's text-input rectangle (and so
/// the IME's candidate window) at the text cursor, one line high, and keeps
/// it for `text_cursor_rect`.
void ime_set_input_screen_pos(int x, int y);

/// Installs `ime_set_input_screen_pos` as `io.ImeSetInputScreenPosFn`.
void install_ime_position_callback(ImGuiIO& io);

/// The text cursor of the field being edited, in window coordinates, as the
/// toolkit last reported it.
struct TextCursorRect {
    int x = 0;
    int y = 0;
    int height = 0;
    bool operator==(const TextCursorRect&) const = default;
};
std::optional<TextCursorRect> text_cursor_rect();

/// The syllable the input method is composing ("" when none).
void set_composition(std::string text);
const std::string& composition();

/// Draws the composition over the field just drawn, at its text cursor,
/// underlined, while that field is being edited.
void draw_composition();

} // namespace quorvel::app::form
