#pragma once
// The window's look (dark navy panels with amber accents) and its Korean
// fonts. Both windows install them once, fonts first, before the first frame.

#include <imgui.h>

#include <span>
#include <string_view>

/// A straight-alpha sRGB colour, 0 to 255 per channel.
struct Rgba {
    int r, g, b, a = 255;
    ImU32 packed() const { return IM_COL32(r, g, b, a); }
    ImVec4 vec() const { return { r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f }; }
};

/// The theme's named colours, for the few places that draw with them
/// directly (panels, dialogs, links).
namespace theme {
inline constexpr Rgba kPanelFill { 13, 13, 22 };
inline constexpr Rgba kWindowFill { 19, 19, 31 };
inline constexpr Rgba kFaintBackground { 23, 23, 37 };
inline constexpr Rgba kExtremeBackground { 8, 8, 16 };
inline constexpr Rgba kHyperlink { 251, 191, 36 };
inline constexpr Rgba kStrongText { 255, 255, 255 };
inline constexpr Rgba kWeakText { 140, 140, 150 };
inline constexpr float kWindowRounding = 10.0f;
/// The space between a button's border and its text. Only buttons have it:
/// combo boxes, text fields and check boxes keep the toolkit's frame padding,
/// so their text keeps the room their frames give it.
inline const ImVec2 kButtonPadding { 12.0f, 5.0f };
} // namespace theme

/// One style colour of the toolkit and the value the theme gives it, with the
/// role the value plays.
struct ThemeColour {
    ImGuiCol slot;
    Rgba colour;
    std::string_view role;
};

/// The whole mapping of the theme onto the toolkit's style colours.
std::span<const ThemeColour> theme_colours();

/// Starts from the toolkit's dark style and applies the theme's colours,
/// corner radii and spacings to the current context's style.
void apply_theme();

/// Two fonts of the last atlas build: `body` is the default font, `mono`
/// the monospace font at the alert text size last drawn (nullptr before a
/// frame drew monospace text). Every size of either family comes from
/// font_book::window_fonts().
struct AppFonts {
    ImFont* body = nullptr;
    ImFont* mono = nullptr;
};

/// Pixel sizes the window's texts are drawn at.
inline constexpr float kBodyFontSize = 14.0f;
inline constexpr float kHeadingFontSize = 18.0f;
inline constexpr float kSmallFontSize = 11.0f;

/// Builds the current context's font atlas with the Korean font found
/// through fontconfig as the default font at the body size (the toolkit's
/// built-in font when there is none; nothing is reported) and makes the
/// window's font book (app/panels/font_book.hpp) answer from it.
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
