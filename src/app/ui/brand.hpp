#pragma once
// The program's brand drawings, painted by the program itself instead of
// loaded from image files: the vector brand mark of the header and the emblem
// of the advertised macro product. The icon raster of the window and tray
// icons is integration/brand_icon.hpp.

struct ImDrawList;
struct ImVec2;

namespace quorvel::app::ui {

/// Paints the brand mark into the rectangle [min, max] of `painter`. The
/// shapes scale with the shorter side; the indigo background fills the whole
/// rectangle.
void paint_brand_mark(ImDrawList* painter, ImVec2 min, ImVec2 max);

/// Paints the macro product's emblem (a smiling pointer with three click
/// rays) into the rectangle [min, max]; its tip reaches a little below it.
void paint_macro_emblem(ImDrawList* painter, ImVec2 min, ImVec2 max);

} // namespace quorvel::app::ui
