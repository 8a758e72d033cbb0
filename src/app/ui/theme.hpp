#pragma once
// The window's look: dark navy panels with amber accents, and the pixel sizes
// its texts are drawn at. Both windows install it once, after the fonts
// (korean_font.hpp), before the first frame.

#include <imgui.h>

#include <span>
#include <string_view>

namespace quorvel::app::ui {

/// A straight-alpha sRGB colour, 0 to 255 per channel.
struct Rgba {
    int r, g, b, a = 255;
    ImU32 packed() const { return IM_COL32(r, g, b, a); }
    ImVec4 vec() const { return { r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f }; }
    /// The same colour with alpha `alpha`.
    constexpr Rgba with_alpha(int alpha) const { return { r, g, b, alpha }; }
};

/// The theme's named colours, for the few places that draw with them
/// directly (panels, dialogs, links).
namespace theme {
inline constexpr Rgba kPanelFill { 13, 13, 22 };
inline constexpr Rgba kWindowFill { 19, 19, 31 };
inline constexpr Rgba kFaintBackground { 23, 23, 37 };
inline constexpr Rgba kExtremeBackground { 8, 8, 16 };
/// The accent of buttons, check marks, the settings frame and links.
inline constexpr Rgba kAmber { 251, 191, 36 };
/// Text drawn on an amber fill.
inline constexpr Rgba kOnAmber { 28, 19, 5 };
inline constexpr Rgba kHyperlink = kAmber;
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

/// Pixel sizes the window's texts are drawn at.
inline constexpr float kBodyFontSize = 14.0f;
inline constexpr float kHeadingFontSize = 18.0f;
inline constexpr float kSmallFontSize = 11.0f;

} // namespace quorvel::app::ui
