#pragma once
// The window's fonts by family and pixel size. The toolkit draws text crisp
// only at a size its atlas was baked at, and a Korean font has far more
// glyphs than an atlas can hold at every size (Hangul alone is 11,172
// syllables, Hanja twice that). So the atlas holds the sizes and characters
// the window asked for; drawing a size or a character the atlas lacks asks
// for a rebuild, which the window shell performs between two frames. A frame
// that asked is not shown: the shell rebuilds the atlas and runs the frame
// again. Within such a frame a missing size is drawn with the nearest baked
// size, scaled.
//
// Used on the window's thread only.

#include <imgui.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::app::ui {

namespace font_book {

enum class Family { Proportional, Monospace };

/// One font of a built atlas: its family and size, and the characters it
/// holds beyond the base set its builder always adds.
struct BakedFont {
    Family family = Family::Proportional;
    float size = 0.0f;
    ImFont* font = nullptr;
    std::vector<ImWchar> extra;
    /// The font file's name without its extension ("NanumGothicCoding").
    std::string source;
};

/// One font the next build bakes.
struct FontRequest {
    Family family = Family::Proportional;
    float size = 0.0f;
    std::vector<ImWchar> extra;
};

class FontBook {
public:
    /// Whether some installed font can draw `c`. A character no font has is
    /// never asked for (it would ask for a rebuild in every frame).
    using Coverage = std::function<bool(char32_t)>;

    /// Forgets every font and request; `coverage` answers for characters.
    void reset(Coverage coverage);
    /// Takes the fonts of a new build; requests made since the plan was
    /// taken stay.
    void set_baked(std::vector<BakedFont> fonts);
    const std::vector<BakedFont>& baked() const { return baked_; }

    /// The font baked at `size` in `family`; without one the closest baked
    /// font of the family (or of any family), and the size is asked for.
    /// Nullptr before any build.
    ImFont* font(Family family, float size);
    /// The family and size of a baked font (nullopt for another font).
    std::optional<BakedFont> describe(const ImFont* font) const;

    /// Asks for the characters of `text` that the font of `family` at `size`
    /// lacks and some installed font has.
    void note(Family family, float size, std::string_view text);
    /// As `note`, for the font the toolkit draws with now, at its current
    /// scale; nothing when that font is not one of the book's.
    void note_current(std::string_view text);

    /// A size or a character was asked for that the atlas lacks.
    bool rebuild_wanted() const { return rebuild_wanted_; }
    /// What the next build bakes: every size drawn since the last build,
    /// each with the characters it holds and those asked for. Sizes no frame
    /// drew since the last build are left out. Clears the request.
    std::vector<FontRequest> take_plan();
    /// Builds taken so far (for tests and measurements).
    std::size_t builds() const { return builds_; }

private:
    struct Entry {
        Family family;
        int key;
        ImFont* font = nullptr;
        // What the last build gave it beyond the base set, what was asked for
        // since, and everything ever asked for (a character the build could
        // not add is not asked for again).
        std::vector<ImWchar> extra;
        std::vector<ImWchar> wanted;
        std::vector<bool> asked;
        bool used = false;
        // The last build could not bake it: it is not asked for again.
        bool failed = false;
    };
    Entry* find(Family family, int key);
    Entry& entry(Family family, int key);
    bool drawable(char32_t c);

    // The fonts belong to this context's atlas; in another the book is empty.
    bool current() const;

    Coverage coverage_;
    ImGuiContext* context_ = nullptr;
    std::vector<Entry> entries_;
    std::vector<BakedFont> baked_;
    // Per character: 0 not yet asked, 1 some font has it, 2 none has.
    std::vector<unsigned char> coverage_cache_;
    bool rebuild_wanted_ = false;
    std::size_t builds_ = 0;
};

/// The window's one book.
FontBook& window_fonts();

/// The pixel size as the book keys it: quarter pixels.
int size_key(float size);

} // namespace font_book

} // namespace quorvel::app::ui
