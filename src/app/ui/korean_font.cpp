// The window's fonts. The toolkit draws text crisp only at a size it baked,
// and every baked size costs the atlas every glyph of that size; so the
// atlas holds, for each size the window draws, a small base set and the
// characters the window has drawn at that size, and it is rebuilt between
// frames when a frame draws a new size or character (font_book.hpp); the
// window shell then runs that frame again before anything is shown. The
// body size always holds the common Hangul syllables, which cover the
// program's own texts. Characters the Korean font lacks come from another
// installed font that has them (fontconfig chooses), merged into the same
// size.

#include "app/ui/korean_font.hpp"
#include "app/ui/common_hangul.hpp"
#include "app/ui/font_book.hpp"
#include "platform/fonts.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::app::ui {

using font_book::BakedFont;
using font_book::Family;
using font_book::FontRequest;
using font_book::window_fonts;

namespace {

AppFonts g_fonts;
FontBuildStats g_stats;
bool g_installed = false;

// The glyphs beyond ASCII that monospace texts (alert times and prices)
// hold: the price unit and the punctuation of an empty or cut value.
constexpr const char* kMonospaceExtras = "원—…·";

// The body size's base: Latin, the common Hangul syllables and the
// punctuation and symbols the program's texts and the marketplace's titles
// use (dashes, ellipsis, typographic quotes, circles, arrows, CJK
// punctuation, full-width forms).
// clang-format off
constexpr ImWchar kBodyRanges[] = {
    0x0020, 0x00FF, // Basic Latin and Latin-1
    0x2000, 0x206F, // General Punctuation
    0x2190, 0x21FF, // Arrows
    0x2264, 0x2265, // at most, at least (the watch summaries' price bounds)
    0x2460, 0x24FF, // Enclosed alphanumerics
    0x25A0, 0x25FF, // Geometric Shapes
    0x2600, 0x26FF, // Miscellaneous Symbols
    0x3000, 0x303F, // CJK Symbols and Punctuation
    0x3131, 0x3163, // Hangul Compatibility Jamo
    0xFF00, 0xFFEF, // Half-width and full-width forms
    0xFFFD, 0xFFFD, // the replacement character
    0,
};

// Every other size starts from Latin and the general punctuation.
constexpr ImWchar kOtherRanges[] = {
    0x0020, 0x00FF,
    0x2000, 0x206F,
    0xFFFD, 0xFFFD,
    0,
};
// clang-format on

// A font file's bytes, read once per run; the atlas borrows them.
struct FontData {
    platform::FontFace face;
    std::vector<unsigned char> bytes;
};

std::map<std::pair<std::string, int>, std::unique_ptr<FontData>>& font_files()
{
    static std::map<std::pair<std::string, int>, std::unique_ptr<FontData>> files;
    return files;
}

bool is_font_file(const void* bytes)
{
    for (const auto& [key, data] : font_files())
        if (data && data->bytes.data() == bytes)
            return true;
    return false;
}

FontData* font_data(const platform::FontFace& face)
{
    auto& files = font_files();
    auto key = std::pair { face.file.string(), face.index };
    if (auto it = files.find(key); it != files.end())
        return it->second.get();
    std::ifstream in(face.file, std::ios::binary);
    std::vector<unsigned char> bytes { std::istreambuf_iterator<char>(in), {} };
    std::unique_ptr<FontData> data;
    if (in.good() || in.eof())
        if (!bytes.empty())
            data.reset(new FontData { face, std::move(bytes) });
    return files.emplace(key, std::move(data)).first->second.get();
}

struct Faces {
    std::optional<platform::FontFace> korean;
    std::optional<platform::FontFace> monospace;
};

const Faces& faces()
{
    static const Faces found = [] {
        Faces f;
        if (auto file = platform::korean_font_file())
            f.korean = platform::FontFace { *file, 0 };
        f.monospace = platform::korean_monospace_font();
        return f;
    }();
    return found;
}

// The installed font that draws `c` when the family's own font lacks it;
// asked of fontconfig once per character.
std::optional<platform::FontFace> fallback_for(char32_t c)
{
    static std::map<char32_t, std::optional<platform::FontFace>> known;
    if (auto it = known.find(c); it != known.end())
        return it->second;
    return known.emplace(c, platform::font_with_char(c)).first->second;
}

bool some_font_has(char32_t c)
{
    if (faces().korean && platform::face_has_char(*faces().korean, c))
        return true;
    return fallback_for(c).has_value();
}

// The glyph ranges of the last build; the atlas reads them while it builds
// (moving the outer vector keeps each inner buffer where it is).
std::vector<std::vector<ImWchar>> g_ranges;

const ImWchar* keep_ranges(ImFontGlyphRangesBuilder& builder)
{
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    g_ranges.emplace_back(built.begin(), built.end());
    return g_ranges.back().data();
}

ImFont* add_face(ImFontAtlas* atlas, const platform::FontFace* face, float size,
    const ImWchar* ranges, bool merge)
{
    ImFontConfig config;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    config.MergeMode = merge;
    FontData* data = face != nullptr ? font_data(*face) : nullptr;
    if (data == nullptr) {
        if (merge)
            return nullptr;
        // Without the file the toolkit's built-in font stands in at the size.
        config.SizePixels = size;
        return atlas->AddFontDefault(&config);
    }
    config.FontNo = data->face.index;
    // The file's name and the size name the font in the toolkit's tools.
    std::string name = data->face.file.stem().string() + " " + std::to_string(int(size)) + "px";
    name.copy(config.Name, sizeof config.Name - 1);
    // The bytes stay with the reader above, for every later build. Data the
    // atlas does not own it copies for each font (megabytes per size), so
    // it is lent as owned and taken back after the build (release_input).
    config.FontDataOwnedByAtlas = true;
    return atlas->AddFontFromMemoryTTF(
        data->bytes.data(), int(data->bytes.size()), size, &config, ranges);
}

// Takes the lent font files back from the atlas and drops its build input:
// the baked glyphs stay, and neither a later build nor the atlas's
// destruction frees the files.
void release_input(ImFontAtlas* atlas)
{
    for (ImFontConfig& config : atlas->ConfigData)
        if (is_font_file(config.FontData))
            config.FontData = nullptr;
    atlas->ClearInputData();
}

// One font of the atlas: the family's own face with the base set and the
// extra characters, then every other face that has extras it lacks.
ImFont* add_font(ImFontAtlas* atlas, const FontRequest& request)
{
    bool body = request.family == Family::Proportional
        && font_book::size_key(request.size) == font_book::size_key(kBodyFontSize);
    ImFontGlyphRangesBuilder builder;
    if (request.family == Family::Monospace) {
        builder.AddRanges(atlas->GetGlyphRangesDefault());
        builder.AddText(kMonospaceExtras);
    } else {
        builder.AddRanges(body ? kBodyRanges : kOtherRanges);
        if (body)
            add_common_hangul(builder);
    }
    for (ImWchar c : request.extra)
        builder.AddChar(c);

    const std::optional<platform::FontFace>& own
        = request.family == Family::Monospace && faces().monospace ? faces().monospace
                                                                   : faces().korean;
    ImFont* font
        = add_face(atlas, own ? &*own : nullptr, request.size, keep_ranges(builder), false);
    if (font == nullptr)
        return nullptr;

    std::map<std::pair<std::string, int>, std::pair<platform::FontFace, ImFontGlyphRangesBuilder>>
        others;
    for (ImWchar c : request.extra) {
        if (own && platform::face_has_char(*own, c))
            continue;
        // The monospace family takes what it lacks from the Korean font first.
        platform::FontFace from;
        if (request.family == Family::Monospace && faces().korean
            && platform::face_has_char(*faces().korean, c))
            from = *faces().korean;
        else if (auto fallback = fallback_for(c))
            from = *fallback;
        else
            continue;
        auto& slot = others[{ from.file.string(), from.index }];
        slot.first = from;
        slot.second.AddChar(c);
    }
    for (auto& [key, other] : others)
        add_face(atlas, &other.first, request.size, keep_ranges(other.second), true);
    return font;
}

void build(std::vector<FontRequest> plan)
{
    auto started = std::chrono::steady_clock::now();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    g_ranges.clear();
    atlas->TexGlyphPadding = 1;
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;

    // The body font comes first: it is the toolkit's default.
    auto is_body = [](const FontRequest& r) {
        return r.family == Family::Proportional
            && font_book::size_key(r.size) == font_book::size_key(kBodyFontSize);
    };
    std::erase_if(plan, [&](const FontRequest& r) { return r.size < 4.0f || r.size > 96.0f; });
    auto body_at = std::find_if(plan.begin(), plan.end(), is_body);
    if (body_at == plan.end())
        plan.insert(plan.begin(), FontRequest { Family::Proportional, kBodyFontSize, {} });
    else
        std::rotate(plan.begin(), body_at, body_at + 1);

    // A texture about as wide as it is tall: 2048 wide unless the glyphs
    // need more room.
    double area = 0;
    for (const FontRequest& r : plan) {
        double glyphs = double(r.extra.size()) + (is_body(r) ? 2350 + 700 : 200);
        area += glyphs * (r.size + 1) * (r.size + 1);
    }
    atlas->TexDesiredWidth = area > 2048.0 * 2048.0 * 0.7 ? 4096 : 2048;

    std::vector<BakedFont> baked;
    for (const FontRequest& r : plan)
        if (ImFont* font = add_font(atlas, r)) {
            const auto& own = r.family == Family::Monospace && faces().monospace ? faces().monospace
                                                                                 : faces().korean;
            baked.push_back(BakedFont { r.family, r.size, font, r.extra,
                own ? own->file.stem().string() : std::string("built-in") });
        }
    atlas->Build();
    release_input(atlas);

    g_stats.milliseconds
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
              .count();
    g_stats.width = atlas->TexWidth;
    g_stats.height = atlas->TexHeight;
    g_stats.fonts = int(baked.size());
    g_stats.glyphs = 0;
    for (const BakedFont& b : baked)
        g_stats.glyphs += b.font->Glyphs.Size;

    ImGui::GetIO().FontDefault = baked.empty() ? nullptr : baked.front().font;
    window_fonts().set_baked(std::move(baked));
    auto& book = window_fonts();
    g_fonts.body = book.baked().empty() ? nullptr : book.baked().front().font;
    g_fonts.mono = nullptr;
    for (const BakedFont& b : book.baked())
        if (b.family == Family::Monospace)
            g_fonts.mono = b.font;
}

} // namespace

const AppFonts& app_fonts()
{
    return g_fonts;
}

const FontBuildStats& last_font_build()
{
    return g_stats;
}

void install_korean_font()
{
    g_fonts = {};
    window_fonts().reset(some_font_has);
    g_installed = true;
    build({});
}

bool rebuild_fonts_if_wanted()
{
    if (!g_installed || !window_fonts().rebuild_wanted())
        return false;
    build(window_fonts().take_plan());
    return true;
}

} // namespace quorvel::app::ui
