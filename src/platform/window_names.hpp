#pragma once
// The names a window shows in window lists and task bars. Under the X Window
// System the ICCCM names (WM_NAME, WM_ICON_NAME) are what such clients read;
// they are written here as UTF8_STRING, which every client can decode
// whatever its locale, rather than in an encoding taken from the program's
// own locale.

#include <string_view>

struct _XDisplay;

namespace quorvel::platform {

/// An X window: its display connection and its id.
struct X11Window {
    _XDisplay* display = nullptr;
    unsigned long id = 0;
};

/// Writes `title` (UTF-8) as the window's WM_NAME and WM_ICON_NAME in the
/// UTF8_STRING encoding. Returns whether the properties were sent.
bool set_x11_window_names(X11Window window, std::string_view title);

} // namespace quorvel::platform
