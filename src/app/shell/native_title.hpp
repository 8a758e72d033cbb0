#pragma once
// The window's title as the native window system's clients read it.

#include <string_view>

struct SDL_Window;

namespace quorvel::app::shell {

/// Gives `window` the names that window lists and task bars read, in an
/// encoding they can decode under any locale (SDL writes the ICCCM names in
/// one taken from the program's locale). Nothing happens off X.
void set_native_title(SDL_Window* window, std::string_view title);

} // namespace quorvel::app::shell
