#pragma once
// Korean typing in the window. ImGui's SDL backend only takes committed text
// (SDL_TEXTINPUT), so SDL must compose Hangul itself and show the candidate
// window next to the text cursor.
//
// The shell calls `prepare_korean_text_input()` before SDL_Init, and
// `install_ime_position_callback(ImGui::GetIO())` after the ImGui SDL
// backend has been initialised for the window.

#include <imgui.h>

namespace quorvel::app::form {

/// Sets SDL_HINT_IME_INTERNAL_EDITING to "1".
void prepare_korean_text_input();

/// ImGui's IME position callback: places SDL's text-input rectangle (and so
/// the IME's candidate window) at the text cursor, one line high.
void ime_set_input_screen_pos(int x, int y);

/// Installs `ime_set_input_screen_pos` as `io.ImeSetInputScreenPosFn`.
void install_ime_position_callback(ImGuiIO& io);

} // namespace quorvel::app::form
