#pragma once
// The program's brand, drawn by the program itself instead of loaded from
// image files: the icon raster (window and tray icons), the vector brand mark
// of the header, and the emblem of the advertised macro product.

#include <cstdint>
#include <vector>

struct ImDrawList;
struct ImVec2;

namespace quorvel::app::ui {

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

/// Paints the brand mark into the rectangle [min, max] of `painter`. The
/// shapes scale with the shorter side; the indigo background fills the whole
/// rectangle.
void paint_brand_mark(ImDrawList* painter, ImVec2 min, ImVec2 max);

/// Paints the macro product's emblem (a smiling pointer with three click
/// rays) into the rectangle [min, max]; its tip reaches a little below it.
void paint_macro_emblem(ImDrawList* painter, ImVec2 min, ImVec2 max);

} // namespace quorvel::app::ui
