#pragma once
// The window's text and colour helpers: text at a size in points (the font
// baked at that size, font_book.hpp), strong (brighter), weak
// (de-emphasised), small and fine-print text, painted text, buttons and
// combo boxes with the theme's margins, and the few layout helpers the
// panels, dialogs and windows share.

#include "app/ui/font_book.hpp"
#include "app/ui/theme.hpp"

#include <imgui.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel::app::ui {

/// sRGB triple (and straight alpha) as an ImGui colour.
ImVec4 rgb(int r, int g, int b, int a = 255);

/// Small text is this fraction of the body text size.
inline constexpr float kSmallTextScale = 0.8f;

/// Draws with the font of `family` baked at `points` until the object goes.
class ScopedTextSize {
public:
    explicit ScopedTextSize(
        float points, font_book::Family family = font_book::Family::Proportional);
    ~ScopedTextSize();
    ScopedTextSize(const ScopedTextSize&) = delete;
    ScopedTextSize& operator=(const ScopedTextSize&) = delete;

private:
    ImFont* font_ = nullptr;
    float saved_scale_ = 1.0f;
};

/// The body text size the window's font was installed with.
float body_text_size();

/// Asks the font book for the characters of `content` at the current font
/// and size, for text drawn by the toolkit's own widgets (button labels).
void note_text(std::string_view content);

enum class HAnchor { Left, Centre, Right };

/// The proportional font baked at `size` (asking for `text`'s characters at
/// that size); the current font without a font book.
ImFont* font_for(std::string_view text, float size);

/// The size of `text` at `size` points.
ImVec2 text_size(std::string_view text, float size);

/// `text` at `size` points as a layout item at the cursor.
void sized_text(std::string_view text, float size, Rgba colour);

/// Text at the fine-print size (kSmallFontSize) in `colour`, wrapped at the
/// available width when `wrap` (not in windows sized by their content, whose
/// width follows the text).
void fine_print(std::string_view text, Rgba colour, bool wrap = true);

/// Paints `text` with its vertical centre at `anchor.y`, its left edge,
/// centre or right edge at `anchor.x`.
void anchored_text(
    ImDrawList* painter, ImVec2 anchor, HAnchor h, std::string_view text, float size, Rgba colour);

/// Moves the cursor down so that the gap to the previous item, which is one
/// item spacing already, becomes `points` (never less than that spacing).
void gap(float points);

void text(std::string_view content);
void colored_text(std::string_view content, const ImVec4& color);
void strong_text(std::string_view content);
void weak_text(std::string_view content);
/// Small text in `color`.
void small_text(std::string_view content, const ImVec4& color);
/// Small text in `color`, wrapped to the remaining width.
void small_wrapped_text(std::string_view content, const ImVec4& color);

/// A caption that lines up with the framed widget next to it (a frameless,
/// inert button in effect).
void caption(std::string_view content);

/// Vertical space of `points`, added to the item spacing around it.
void space(float points);

/// The hover text of the last item, also while it is disabled.
void hover_text(const char* content);

/// Space kept free between a hover text and each edge of the window.
inline constexpr float kTooltipMargin = 8.0f;

/// Shows `content` as this frame's hover text at the body size, wrapped at
/// the window's width less kTooltipMargin on each side, so the toolkit keeps
/// it inside the window. A text taller than the window is cut with "…".
/// The probe records the text under "hover text" and its window under
/// "hover window".
void tooltip(std::string_view content);

/// `content` cut at a character boundary so that it and "…" fit in `width`;
/// unchanged when it fits already.
std::string ellipsize(std::string_view content, float width);

/// The width of `content` at the current text size.
float text_width(std::string_view content);

/// `content` on one line, cut with "…" to the remaining width of the line;
/// the whole text is the hover text when it was cut. The probe records it
/// under `probe_label`.
void fitted_text(std::string_view content, const char* probe_label);

/// A button with the theme's button margin; the probe records its label.
bool button(const char* label, ImVec2 size = ImVec2(0, 0));
/// The width of `button(label)`.
float button_width(std::string_view label);

/// The width of a combo box whose longest choice of `choices` still fits
/// beside its arrow, at the current text size.
float combo_width(std::initializer_list<std::string_view> choices);
/// Begins a combo box `id` of `width` showing `preview` (ImGui::BeginCombo);
/// the probe records the preview's fit under `id`.
bool begin_combo(const char* id, const char* preview, float width);

/// Starts a framed group with `margin` inside its border on every side: the
/// content region is narrowed by the margin until `end_frame_group`, which
/// draws the frame behind what was laid out.
void begin_frame_group(ImVec2 margin);
/// Returns the frame's outer rectangle (min, max).
std::pair<ImVec2, ImVec2> end_frame_group(
    ImVec2 margin, ImU32 fill, ImU32 border, float border_width, float rounding);

} // namespace quorvel::app::ui
