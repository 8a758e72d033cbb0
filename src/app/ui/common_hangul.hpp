#pragma once
// The common Hangul syllables (KS X 1001), for a font atlas's base set.

#include <imgui.h>

namespace quorvel::app::ui {

/// Adds the 2,350 syllables of KS X 1001 to `builder`.
void add_common_hangul(ImFontGlyphRangesBuilder& builder);

} // namespace quorvel::app::ui
