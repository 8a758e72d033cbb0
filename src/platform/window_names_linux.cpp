/*
 * Writes a window's two ICCCM name properties through Xlib, typed as the interned UTF8_STRING
 * atom, then flushes the connection.
 */
#include "platform/window_names.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quorvel::platform {

bool set_x11_window_names(X11Window window, std::string_view title)
{
    if (window.display == nullptr || window.id == 0)
        return false;
    Atom utf8 = XInternAtom(window.display, "UTF8_STRING", False);
    if (utf8 == None)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    for (Atom property : { XA_WM_NAME, XA_WM_ICON_NAME })
        XChangeProperty(window.display, window.id, property, utf8, 8, PropModeReplace, bytes,
            int(title.size()));
    // Without the flush, the property requests may stay in Xlib's buffer until a later call.
    XFlush(window.display);
    return true;
}

} // namespace quorvel::platform
