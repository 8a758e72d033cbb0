/*
 * Renames an SDL window through the X11 naming helper, reaching its X display and window through
 * SDL's window-system info; other back ends are left alone.
 */
#include "app/shell/native_title.hpp"

#include "platform/window_names.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

namespace quorvel::app::shell {

void set_native_title(SDL_Window* window, std::string_view title)
{
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version filled in first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return;
    (void)platform::set_x11_window_names(
        platform::X11Window { info.info.x11.display, info.info.x11.window }, title);
}

} // namespace quorvel::app::shell
