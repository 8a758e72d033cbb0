/*
 * Keeps one entry per family and quarter-pixel size key, recording which sizes and characters
 * frames drew through font and note. take_plan turns the entries used since the last build into
 * build requests and clears their marks. set_baked then ties the new atlas's fonts to the entries
 * and marks any entry the build did not bake as failed, so it is not asked for again. Every query
 * answers only while the current ImGui context is the one that was current at set_baked. drawable
 * caches the coverage answer for each 16-bit character.
 */
#include "app/ui/font_book.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorvel::app::ui {

namespace font_book {

int size_key(float size)
{
    // For example, 14.0 gives 56 and 13.9 gives lround(55.6) = 56, so sizes within an eighth of a
    // pixel share one key. take_plan divides by 4 to get back to pixels.
    return int(std::lround(size * 4.0f));
}

FontBook& window_fonts()
{
    static FontBook book;
    return book;
}

void FontBook::reset(Coverage coverage)
{
    *this = FontBook();
    coverage_ = std::move(coverage);
}

FontBook::Entry* FontBook::find(Family family, int key)
{
    for (Entry& e : entries_)
        if (e.family == family && e.key == key)
            return &e;
    return nullptr;
}

FontBook::Entry& FontBook::entry(Family family, int key)
{
    if (Entry* e = find(family, key))
        return *e;
    // push_back can reallocate entries_, which invalidates Entry pointers and references returned
    // by earlier find or entry calls.
    entries_.push_back(Entry { family, key });
    return entries_.back();
}

bool FontBook::current() const
{
    return context_ != nullptr && context_ == ImGui::GetCurrentContext();
}

void FontBook::set_baked(std::vector<BakedFont> fonts)
{
    context_ = ImGui::GetCurrentContext();
    baked_ = std::move(fonts);
    // Cleared first, so an entry the new build left out keeps no pointer into the old atlas.
    for (Entry& e : entries_)
        e.font = nullptr;
    for (const BakedFont& b : baked_) {
        Entry& e = entry(b.family, size_key(b.size));
        e.font = b.font;
        // Only font and extra are overwritten. wanted survives, so characters asked for after
        // take_plan stay asked for.
        e.extra = b.extra;
    }
    rebuild_wanted_ = false;
    for (Entry& e : entries_) {
        // An entry without a font in this build is marked failed, and font() then stops asking for
        // its size on every frame.
        e.failed = e.font == nullptr;
        if (!e.wanted.empty())
            rebuild_wanted_ = true;
    }
    for (const Entry& e : entries_)
        if (!e.wanted.empty())
            rebuild_wanted_ = true;
}

ImFont* FontBook::font(Family family, float size)
{
    if (!current())
        return nullptr;
    int key = size_key(size);
    Entry& wanted = entry(family, key);
    // Marks the size as drawn, so the next take_plan keeps it.
    wanted.used = true;
    if (wanted.font != nullptr)
        return wanted.font;
    if (!wanted.failed)
        rebuild_wanted_ = true;
    // The stand-in: the closest size of the same family, else of any.
    const BakedFont* best = nullptr;
    auto distance = [key](const BakedFont& b) { return std::abs(size_key(b.size) - key); };
    for (const BakedFont& b : baked_) {
        // A font of the same family beats one of another family, and within one family a smaller
        // key distance wins. Ties keep the earlier font. For example, asking for Proportional 16
        // (key 64) with Monospace 16, Proportional 14 and Proportional 18 baked picks Proportional
        // 14: the family wins first, then 18's distance of 8 is not smaller.
        bool better = best == nullptr || (b.family == family && best->family != family)
            || (b.family == best->family && distance(b) < distance(*best));
        if (better)
            best = &b;
    }
    return best != nullptr ? best->font : nullptr;
}

std::optional<BakedFont> FontBook::describe(const ImFont* font) const
{
    if (!current())
        return std::nullopt;
    for (const BakedFont& b : baked_)
        if (b.font == font)
            return BakedFont { b.family, b.size, b.font, {}, b.source };
    return std::nullopt;
}

bool FontBook::drawable(char32_t c)
{
    // The toolkit keeps characters in 16 bits: above that nothing is drawn.
    if (c > 0xFFFF)
        return false;
    // Without a coverage function, every 16-bit character counts as drawable.
    if (!coverage_)
        return true;
    // The 65,536-byte cache is allocated on the first lookup, and coverage_ is called at most once
    // per character.
    if (coverage_cache_.empty())
        coverage_cache_.assign(0x10000, 0);
    unsigned char& known = coverage_cache_[c];
    if (known == 0)
        known = coverage_(c) ? 1 : 2;
    return known == 1;
}

void FontBook::note(Family family, float size, std::string_view text)
{
    if (!current())
        return;
    Entry& e = entry(family, size_key(size));
    e.used = true;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        unsigned int c = 0;
        // A decode step that consumes no bytes ends the scan, so the loop cannot stall.
        int n = ImTextCharFromUtf8(&c, at, end);
        if (n <= 0)
            break;
        at += n;
        // Control characters (line breaks) are never drawn as glyphs.
        if (c < 0x20)
            continue;
        if (e.font != nullptr && e.font->FindGlyphNoFallback(ImWchar(c)) != nullptr)
            continue;
        if (!drawable(c))
            continue;
        // Index c is below 0x10000 here, because drawable rejected larger values above.
        if (e.asked.empty())
            e.asked.assign(0x10000, false);
        // Each character is queued once for the life of the entry, even when a build could not add
        // it.
        if (e.asked[c])
            continue;
        e.asked[c] = true;
        e.wanted.push_back(ImWchar(c));
        rebuild_wanted_ = true;
    }
}

void FontBook::note_current(std::string_view text)
{
    if (!current())
        return;
    ImFont* drawing = ImGui::GetFont();
    if (drawing == nullptr)
        return;
    for (const BakedFont& b : baked_)
        if (b.font == drawing) {
            // FontSize times Scale is the drawn pixel size. For example, a 14 px font at scale 1.5
            // notes size 21, which is key 84.
            note(b.family, drawing->FontSize * drawing->Scale, text);
            return;
        }
}

std::vector<FontRequest> FontBook::take_plan()
{
    // Sizes no frame drew since the last build are forgotten, with what
    // they asked for.
    std::erase_if(entries_, [](const Entry& e) { return !e.used; });
    std::vector<FontRequest> plan;
    for (Entry& e : entries_) {
        // The request joins the characters the last build gave this entry with those asked for
        // since, sorted and deduplicated so none is requested twice.
        FontRequest request { e.family, e.key / 4.0f, e.extra };
        request.extra.insert(request.extra.end(), e.wanted.begin(), e.wanted.end());
        std::sort(request.extra.begin(), request.extra.end());
        request.extra.erase(
            std::unique(request.extra.begin(), request.extra.end()), request.extra.end());
        plan.push_back(std::move(request));
        e.wanted.clear();
        // Clearing used means a size that no frame draws before the next take_plan is dropped
        // there.
        e.used = false;
    }
    rebuild_wanted_ = false;
    ++builds_;
    return plan;
}

} // namespace font_book

} // namespace quorvel::app::ui
