// The window's fonts. The toolkit bakes every pixel size separately, and a
// Korean set holds 11,172 syllables, so only one full set is baked (the body
// size; smaller text scales it down). The heading size bakes only the glyphs
// of the program's own large texts, and the monospace set is the built-in
// font alone.

#include "app/theme.hpp"
#include "platform/fonts.hpp"

namespace {

AppFonts g_fonts;

// The large texts the program draws; their glyphs make the heading font.
constexpr const char* kHeadingTexts[] = {
    "토링이",
    "Chrome이 필요합니다",
    "왼손은 거들 뿐.",
};

// The glyphs beyond Latin-1 that monospace texts (alert times and prices)
// hold: the price unit and the punctuation of an empty or cut value.
constexpr const char* kMonospaceExtras = "원—…·";

// Latin, Hangul and the punctuation and symbols the program's texts and the
// marketplace's titles use (dashes, ellipsis, typographic quotes, circles,
// arrows, CJK punctuation, full-width forms).
constexpr ImWchar kBodyRanges[] = {
    0x0020,
    0x00FF, // Basic Latin and Latin-1
    0x2000,
    0x206F, // General Punctuation
    0x2190,
    0x21FF, // Arrows
    0x2264,
    0x2265, // at most, at least (the watch summaries' price bounds)
    0x2460,
    0x24FF, // Enclosed alphanumerics
    0x25A0,
    0x25FF, // Geometric Shapes
    0x2600,
    0x26FF, // Miscellaneous Symbols
    0x3000,
    0x303F, // CJK Symbols and Punctuation
    0x3131,
    0x3163, // Hangul Compatibility Jamo
    0xAC00,
    0xD7A3, // Hangul Syllables
    0xFF00,
    0xFFEF, // Half-width and full-width forms
    0xFFFD,
    0xFFFD, // the replacement character
    0,
};

} // namespace

const AppFonts& app_fonts()
{
    return g_fonts;
}

void install_korean_font()
{
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    atlas->Clear();
    // One pixel of padding between glyphs and a narrow texture keep the
    // atlas small; the atlas only grows as tall as it must.
    atlas->TexGlyphPadding = 1;
    atlas->TexDesiredWidth = 2048;
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    g_fonts = {};

    auto korean = platform::korean_font_file();
    if (!korean) {
        ImFont* builtin = atlas->AddFontDefault();
        g_fonts = { builtin, builtin, builtin };
        return;
    }
    const std::string file = korean->string();

    ImFontConfig body_config;
    body_config.OversampleH = 1;
    body_config.OversampleV = 1;
    body_config.PixelSnapH = true;
    ImFont* body
        = atlas->AddFontFromFileTTF(file.c_str(), kBodyFontSize, &body_config, kBodyRanges);
    if (body == nullptr) {
        ImFont* builtin = atlas->AddFontDefault();
        g_fonts = { builtin, builtin, builtin };
        return;
    }

    // The glyph ranges must outlive the atlas build: keep them static.
    static ImVector<ImWchar> heading_ranges;
    heading_ranges.clear();
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(atlas->GetGlyphRangesDefault());
    for (const char* text : kHeadingTexts)
        builder.AddText(text);
    builder.BuildRanges(&heading_ranges);
    ImFontConfig heading_config = body_config;
    ImFont* heading = atlas->AddFontFromFileTTF(
        file.c_str(), kHeadingFontSize, &heading_config, heading_ranges.Data);

    // The monospace set stays the built-in font: a second full Hangul bake
    // would double the atlas for text the program rarely shows in monospace.
    // The few non-Latin glyphs its texts hold (the price unit, the dashes)
    // are merged in from the Korean font at the built-in size.
    ImFontConfig mono_config;
    ImFont* mono = atlas->AddFontDefault(&mono_config);
    static ImVector<ImWchar> mono_ranges;
    mono_ranges.clear();
    ImFontGlyphRangesBuilder mono_builder;
    mono_builder.AddText(kMonospaceExtras);
    mono_builder.BuildRanges(&mono_ranges);
    ImFontConfig merge_config = body_config;
    merge_config.MergeMode = true;
    constexpr float kBuiltinFontSize = 13.0f;
    atlas->AddFontFromFileTTF(file.c_str(), kBuiltinFontSize, &merge_config, mono_ranges.Data);
    g_fonts = { body, heading != nullptr ? heading : body, mono };
    io.FontDefault = body;
}
