#pragma once
// The program's icon, drawn by the program itself instead of loaded from an
// image file: the raster of the window and tray icons and of the icon files
// (app_icon.hpp). Plain pixels; no drawing toolkit.

#include <cstdint>
#include <vector>

namespace quorvel::integration {

/// An N × N RGBA image: rows from the top down, four bytes per pixel,
/// straight (not premultiplied) alpha.
struct IconRgba {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// Rasterises the brand icon (a gem on an indigo rounded square with a
/// sparkle) at side `n`. `n` = 0 gives an empty image.
IconRgba brand_icon_rgba(std::uint32_t n);

} // namespace quorvel::integration
