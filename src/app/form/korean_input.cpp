#include "app/form/korean_input.hpp"

#include <SDL.h>

namespace quorvel::app::form {

void prepare_korean_text_input()
{
    SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "1");
}

void ime_set_input_screen_pos(int x, int y)
{
    // ImGui gives the top left of the cursor's line; SDL wants the rectangle
    // the candidate window must not cover.
    int line = ImGui::GetCurrentContext() != nullptr ? static_cast<int>(ImGui::GetFontSize()) : 16;
    SDL_Rect rect { x, y, 1, line };
    SDL_SetTextInputRect(&rect);
}

void install_ime_position_callback(ImGuiIO& io)
{
    io.ImeSetInputScreenPosFn = ime_set_input_screen_pos;
}

} // namespace quorvel::app::form
