#pragma once
// The window's Korean fonts: the atlas built from the Korean font that
// fontconfig finds, its rebuilds between frames, and what the last build
// made. Both windows install them once, before the theme and the first frame.

#include "app/ui/theme.hpp"

#include <imgui.h>

namespace quorvel::app::ui {

/// Two fonts of the last atlas build: `body` is the default font, `mono`
/// the monospace font at the alert text size last drawn (nullptr before a
/// frame drew monospace text). Every size of either family comes from
/// font_book::window_fonts().
struct AppFonts {
    ImFont* body = nullptr;
    ImFont* mono = nullptr;
};

/// Builds the current context's font atlas with the Korean font found
/// through fontconfig as the default font at the body size (the toolkit's
/// built-in font when there is none; nothing is reported) and makes the
/// window's font book (font_book.hpp) answer from it.
void install_korean_font();

/// Rebuilds the atlas when a frame drew a size or a character it lacks;
/// true when it did. Call only between frames; the renderer's font texture
/// must then be created again.
bool rebuild_fonts_if_wanted();

/// What the last atlas build took and made.
struct FontBuildStats {
    double milliseconds = 0;
    int width = 0;
    int height = 0;
    int fonts = 0;
    int glyphs = 0;
};
const FontBuildStats& last_font_build();

/// The fonts of the last build (all the built-in font when no Korean font
/// was found).
const AppFonts& app_fonts();

} // namespace quorvel::app::ui
