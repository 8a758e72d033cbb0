#pragma once
// Text at the sizes the window's design names, each drawn with the font
// baked at its size (font_book.hpp), and small layout helpers.

#include "app/theme.hpp"

#include <imgui.h>

#include <string_view>

enum class HAnchor { Left, Centre, Right };

/// The font baked at `size` (asking for `text`'s characters at that size).
ImFont* font_for(std::string_view text, float size);

/// The size of `text` at `size` points.
ImVec2 text_size(std::string_view text, float size);

/// `text` at `size` points as a layout item at the cursor.
void sized_text(std::string_view text, float size, Rgba colour);

/// Small text in `colour`, wrapped at the available width when `wrap` (not
/// in windows sized by their content, whose width follows the text).
void small_text(std::string_view text, Rgba colour, bool wrap = true);

/// Emphasised (brighter) text at the body size.
void strong_text(std::string_view text);

/// Paints `text` with its vertical centre at `anchor.y`, its left edge,
/// centre or right edge at `anchor.x`.
void anchored_text(
    ImDrawList* painter, ImVec2 anchor, HAnchor h, std::string_view text, float size, Rgba colour);

/// Moves the cursor down by `points`.
void space(float points);
