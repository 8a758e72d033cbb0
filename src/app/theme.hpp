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

/// The fonts the window draws with. `body` is the default font; `heading`
/// holds only the glyphs of the program's large texts; `mono` is the
/// built-in monospace font (no Hangul: see korean_font.cpp).
struct AppFonts {
    ImFont* body = nullptr;
    ImFont* heading = nullptr;
    ImFont* mono = nullptr;
};

/// Pixel sizes of the baked fonts; other text sizes scale these.
inline constexpr float kBodyFontSize = 14.0f;
inline constexpr float kHeadingFontSize = 18.0f;
inline constexpr float kSmallFontSize = 11.0f;

/// Adds a Korean font found through fontconfig to the current context's font
/// atlas as the default font, and the monospace set after it. Without a
/// Korean font the toolkit's built-in font is used and nothing is reported.
void install_korean_font();

/// The fonts installed by install_korean_font (all the built-in font when
/// none was found).
const AppFonts& app_fonts();
