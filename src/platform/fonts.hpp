#pragma once
// Finds the installed fonts the window needs, through fontconfig.

#include <filesystem>
#include <optional>

namespace quorvel::platform {

/// One face of an installed font file (`index` selects the face of a
/// collection).
struct FontFace {
    std::filesystem::path file;
    int index = 0;
    bool operator==(const FontFace&) const = default;
};

/// A proportional font file that covers Korean (NanumGothic preferred);
/// nullopt when fontconfig finds none.
std::optional<std::filesystem::path> korean_font_file();

/// The monospace face for Korean text (NanumGothicCoding preferred); nullopt
/// when fontconfig finds no monospace font that covers Korean.
std::optional<FontFace> korean_monospace_font();

/// Whether `face` (as fontconfig describes it) has a glyph for `c`.
bool face_has_char(const FontFace& face, char32_t c);

/// An installed outline font that the window's rasteriser can read (TrueType
/// or CFF, no colour bitmaps) and that has a glyph for `c`, chosen by
/// fontconfig's usual preference; nullopt when no installed font has one.
std::optional<FontFace> font_with_char(char32_t c);

} // namespace quorvel::platform
