// Font look-up through fontconfig: the best match for a family that also
// covers the Korean language, accepted only when it really covers it (a
// fallback match for a missing family may not).

#include "platform/fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace platform {

namespace {

std::optional<std::filesystem::path> find_font(const char* family)
{
    // fontconfig's default configuration is loaded once per process.
    static std::once_flag init_once;
    static bool initialised = false;
    std::call_once(init_once, [] { initialised = FcInit() == FcTrue; });
    if (!initialised)
        return std::nullopt;

    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ko"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    std::optional<std::filesystem::path> found;
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcLangSet* covered = nullptr;
        FcChar8* file = nullptr;
        if (FcPatternGetLangSet(match, FC_LANG, 0, &covered) == FcResultMatch
            && FcLangSetHasLang(covered, reinterpret_cast<const FcChar8*>("ko")) == FcLangEqual
            && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
            found = std::filesystem::path(reinterpret_cast<const char*>(file));
        FcPatternDestroy(match);
    }
    FcLangSetDestroy(langs);
    FcPatternDestroy(pattern);
    return found;
}

} // namespace

std::optional<std::filesystem::path> korean_font_file()
{
    return find_font("NanumGothic");
}

} // namespace platform
