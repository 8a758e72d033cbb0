// Font look-up through fontconfig: the best match for a family that also
// covers the Korean language, accepted only when it really covers it (a
// fallback match for a missing family may not); and, for single characters,
// the installed outline font fontconfig prefers among those that have it.

#include "platform/fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace quorvel::platform {

namespace {

[[nodiscard]] bool fontconfig_ready()
{
    // fontconfig's default configuration is loaded once per process.
    static std::once_flag init_once;
    static bool initialised = false;
    std::call_once(init_once, [] { initialised = FcInit() == FcTrue; });
    return initialised;
}

std::optional<FontFace> face_of(FcPattern* match)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
        return std::nullopt;
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
        index = 0;
    return FontFace { std::filesystem::path(reinterpret_cast<const char*>(file)), index };
}

std::optional<FontFace> find_font(const char* family, bool monospace)
{
    if (!fontconfig_ready())
        return std::nullopt;

    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ko"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    if (monospace)
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    std::optional<FontFace> found;
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcLangSet* covered = nullptr;
        // Korean coding fonts are dual-width: Latin at one width, Hangul at two.
        int spacing = FC_PROPORTIONAL;
        bool mono_ok = !monospace
            || (FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch
                && (spacing == FC_MONO || spacing == FC_DUAL));
        if (mono_ok && FcPatternGetLangSet(match, FC_LANG, 0, &covered) == FcResultMatch
            && FcLangSetHasLang(covered, reinterpret_cast<const FcChar8*>("ko")) == FcLangEqual)
            found = face_of(match);
        FcPatternDestroy(match);
    }
    FcLangSetDestroy(langs);
    FcPatternDestroy(pattern);
    return found;
}

// The rasteriser reads TrueType and CFF outlines; colour bitmap fonts (emoji)
// and Type 1 or bitmap fonts it cannot draw.
bool drawable(FcPattern* font)
{
    FcBool outline = FcFalse;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline)
        return false;
    FcBool colour = FcFalse;
    if (FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour)
        return false;
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch || format == nullptr)
        return false;
    std::string_view name(reinterpret_cast<const char*>(format));
    return name == "TrueType" || name == "CFF";
}

// The charsets of the faces asked about, read once per face.
FcCharSet* charset_of(const FontFace& face)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, FcCharSet*> cache;
    std::lock_guard lock(mutex);
    auto key = std::pair { face.file.string(), face.index };
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    // The face as fontconfig's cache describes it: no font file is opened.
    FcCharSet* charset = nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
    if (pattern != nullptr && objects != nullptr) {
        FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(key.first.c_str()));
        FcPatternAddInteger(pattern, FC_INDEX, face.index);
        if (FcFontSet* listed = FcFontList(nullptr, pattern, objects)) {
            FcCharSet* found = nullptr;
            if (listed->nfont > 0
                && FcPatternGetCharSet(listed->fonts[0], FC_CHARSET, 0, &found) == FcResultMatch)
                charset = FcCharSetCopy(found);
            FcFontSetDestroy(listed);
        }
    }
    if (objects != nullptr)
        FcObjectSetDestroy(objects);
    if (pattern != nullptr)
        FcPatternDestroy(pattern);
    cache.emplace(key, charset);
    return charset;
}

} // namespace

std::optional<std::filesystem::path> korean_font_file()
{
    auto face = find_font("NanumGothic", false);
    if (!face)
        return std::nullopt;
    return face->file;
}

std::optional<FontFace> korean_monospace_font()
{
    return find_font("NanumGothicCoding", true);
}

bool face_has_char(const FontFace& face, char32_t c)
{
    if (!fontconfig_ready())
        return false;
    FcCharSet* charset = charset_of(face);
    return charset != nullptr && FcCharSetHasChar(charset, FcChar32(c)) == FcTrue;
}

std::optional<FontFace> font_with_char(char32_t c)
{
    if (!fontconfig_ready())
        return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return std::nullopt;
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, FcChar32(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("NanumGothic"));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    // The sorted list, best first: the first drawable font that really has
    // the character (the best match alone may be a colour or Type 1 font).
    std::optional<FontFace> found;
    FcResult result = FcResultNoMatch;
    if (FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
        for (int i = 0; i < sorted->nfont && !found; ++i) {
            FcPattern* font = sorted->fonts[i];
            FcCharSet* charset = nullptr;
            if (drawable(font)
                && FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch
                && FcCharSetHasChar(charset, FcChar32(c)) == FcTrue)
                found = face_of(font);
        }
        FcFontSetDestroy(sorted);
    }
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return found;
}

} // namespace quorvel::platform
