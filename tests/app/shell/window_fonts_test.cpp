// The window's fonts as a frame uses them: every character of a drawn text
// that an installed font has is baked (asked of fontconfig independently of
// the program), every text size is baked at its own size, and the atlas is
// rebuilt only when something new is drawn. Frames run in an ImGui context
// without a renderer, with the atlas rebuilt between frames as the shell does.

#include "app/form_model/panel_context.hpp"
#include "app/panels/recent_alerts_panel.hpp"
#include "app/panels/shown_text.hpp"
#include "app/ui/font_book.hpp"
#include "app/ui/korean_font.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/widget_probe.hpp"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>

namespace quorvel::app::shell {

using ui::font_book::Family;
using ui::font_book::window_fonts;

namespace {

// The characters of a UTF-8 text.
std::u32string characters(std::string_view text)
{
    std::u32string out;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        unsigned int c = 0;
        int n = ImTextCharFromUtf8(&c, at, end);
        if (n <= 0)
            break;
        at += n;
        out.push_back(c);
    }
    return out;
}

// Whether any installed outline font that a TrueType rasteriser reads has
// `c`, by fontconfig's list of all fonts.
bool installed_font_has(char32_t c)
{
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, FcChar32(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FONTFORMAT, FC_COLOR, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    bool found = false;
    for (int i = 0; fonts != nullptr && i < fonts->nfont && !found; ++i) {
        FcChar8* format = nullptr;
        FcBool colour = FcFalse;
        FcPatternGetBool(fonts->fonts[i], FC_COLOR, 0, &colour);
        if (FcPatternGetString(fonts->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch
            && !colour
            && (std::string_view(reinterpret_cast<const char*>(format)) == "TrueType"
                || std::string_view(reinterpret_cast<const char*>(format)) == "CFF"))
            found = true;
    }
    if (fonts != nullptr)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return found;
}

constexpr const char* kTitle = "✔즉시 ❤ 天上天下 Ⅲ 🔥 ㈜바로";

struct Panels {
    form_model::WatchForm form;
    form_model::PanelFields fields;
    runtime::ControlFlags flags;
    PoisonLock<runtime::SharedStatus> status;
    form_model::PanelCallbacks callbacks;
    panels::StatusSnapshot snapshot;
    ImGuiContext* gui = nullptr;

    explicit Panels(float width = 900)
    {
        gui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(width, 700);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        ui::install_korean_font();
        ui::apply_theme();
        runtime::AlertRow row;
        row.time_text = "12:00:01";
        row.kind_label = "신규";
        row.price_text = "1,200원";
        row.quantity_text = "10만";
        row.title = kTitle;
        row.url = "https://www.barotem.com/product/1";
        snapshot.recent_alerts = { row };
    }
    ~Panels() { ImGui::DestroyContext(gui); }

    // One frame of the alert list (the shell's order: rebuild, frame).
    void frame()
    {
        ui::rebuild_fonts_if_wanted();
        ImGui::NewFrame();
        ui::probe_begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("alerts", nullptr, ImGuiWindowFlags_NoDecoration);
        form_model::PanelContext context
            = form_model::PanelContext::over(form, fields, flags, &status, callbacks,
                window_fonts().font(Family::Monospace,
                    panels::alert_text_size(fields.font_override.value_or(snapshot.font_size))));
        panels::recent_alert_list(context, snapshot);
        ImGui::End();
        ui::probe_end_frame();
        ImGui::Render();
    }

    // Frames until the atlas has everything they draw (at most a few).
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            frame();
    }
};

const char* size_name(records::FontSize size)
{
    switch (size) {
    case records::FontSize::Small:
        return "작게";
    case records::FontSize::Normal:
        return "보통";
    case records::FontSize::Large:
        return "크게";
    case records::FontSize::XLarge:
        return "더 크게";
    }
    return "?";
}

constexpr records::FontSize kSizes[] = { records::FontSize::Small, records::FontSize::Normal,
    records::FontSize::Large, records::FontSize::XLarge };

} // namespace

TEST(window_fonts, a_title_has_every_character_an_installed_font_has_at_its_size_and_hover)
{
    Panels panels;
    for (records::FontSize size : kSizes) {
        panels.fields.font_override = size;
        panels.settle();
        // The pointer over the title shows its hover text.
        auto title = ui::probe_find("알림 제목 0");
        ASSERT_TRUE(title);
        ImGui::GetIO().MousePos = ImVec2(title->centre_x(), title->centre_y());
        panels.settle();
        ASSERT_NE(ImGui::FindWindowByName("##Tooltip_00"), nullptr);
        float points = panels::alert_text_size(size);
        ImFont* row_font = window_fonts().font(Family::Proportional, points);
        ImFont* hover_font = window_fonts().font(Family::Proportional, ui::kBodyFontSize);
        ASSERT_NE(row_font, nullptr);
        ASSERT_NE(hover_font, nullptr);
        int checked = 0;
        for (char32_t c : characters(kTitle)) {
            if (c == U' ' || !installed_font_has(c) || c > 0xFFFF)
                continue;
            ++checked;
            EXPECT_NE(row_font->FindGlyphNoFallback(ImWchar(c)), nullptr)
                << "U+" << std::hex << unsigned(c) << " at " << size_name(size);
            EXPECT_NE(hover_font->FindGlyphNoFallback(ImWchar(c)), nullptr)
                << "U+" << std::hex << unsigned(c) << " in the hover text";
        }
        // Hanja, Hangul, ㈜, Ⅲ, ✔ and ❤ all have a font here; the fire
        // emoji has none.
        EXPECT_GE(checked, 12);
    }
    EXPECT_FALSE(installed_font_has(U'🔥'));
}

TEST(window_fonts, every_alert_text_size_is_baked_at_its_own_size_with_the_coding_font)
{
    Panels panels;
    for (records::FontSize size : kSizes) {
        panels.fields.font_override = size;
        panels.settle();
        float points = panels::alert_text_size(size);
        ImFont* row_font = window_fonts().font(Family::Proportional, points);
        ImFont* mono = window_fonts().font(Family::Monospace, points);
        ASSERT_NE(row_font, nullptr);
        ASSERT_NE(mono, nullptr);
        EXPECT_FLOAT_EQ(row_font->FontSize, points) << size_name(size);
        EXPECT_FLOAT_EQ(mono->FontSize, points) << size_name(size);
        auto described = window_fonts().describe(mono);
        ASSERT_TRUE(described);
        EXPECT_EQ(described->source, "NanumGothicCoding");
        // Digits of one width: prices line up by digit.
        EXPECT_FLOAT_EQ(mono->CalcTextSizeA(points, 1e9f, 0, "1").x,
            mono->CalcTextSizeA(points, 1e9f, 0, "0").x);
        for (char32_t c : characters("12:00:01 1,200원"))
            EXPECT_NE(mono->FindGlyphNoFallback(ImWchar(c)), nullptr) << unsigned(c);

        // The row's button is as tall as its text and centred on it.
        auto button = ui::probe_find("알림 열기 0");
        auto title = ui::probe_find("알림 제목 0");
        ASSERT_TRUE(button && title);
        EXPECT_NEAR(button->y1 - button->y0, title->y1 - title->y0, 1.0f) << size_name(size);
        EXPECT_NEAR(button->centre_y(), title->centre_y(), 1.0f) << size_name(size);
    }
}

TEST(window_fonts, the_atlas_is_rebuilt_only_when_a_new_size_or_character_is_drawn)
{
    Panels panels;
    panels.settle();
    std::size_t builds = window_fonts().builds();
    for (int i = 0; i < 20; ++i)
        panels.frame();
    EXPECT_EQ(window_fonts().builds(), builds) << "a frame with nothing new rebuilt the atlas";
    EXPECT_FALSE(window_fonts().rebuild_wanted());

    // A title with a character no font has (the emoji) asks for nothing.
    panels.snapshot.recent_alerts[0].title = "🔥🔥";
    panels.settle();
    EXPECT_EQ(window_fonts().builds(), builds);

    // A new Hanja asks for one build, a new size for one more.
    panels.snapshot.recent_alerts[0].title = "龍";
    panels.settle();
    EXPECT_EQ(window_fonts().builds(), builds + 1);
    panels.fields.font_override = records::FontSize::XLarge;
    panels.settle();
    EXPECT_EQ(window_fonts().builds(), builds + 2);
    EXPECT_NE(
        window_fonts().font(Family::Proportional, 18.0f)->FindGlyphNoFallback(u'龍'), nullptr);

    const ui::FontBuildStats& stats = ui::last_font_build();
    EXPECT_LE(stats.width, 4096);
    EXPECT_LE(stats.height, 4096);
}

TEST(window_fonts, a_narrow_window_keeps_room_for_the_title_at_the_largest_size)
{
    Panels panels(400);
    panels.fields.font_override = records::FontSize::XLarge;
    panels.snapshot.recent_alerts[0].extra = "판매자닉네임";
    panels.snapshot.recent_alerts[0].price_text = "1,234,567원";
    panels.settle();
    auto title = ui::probe_find("알림 제목 0");
    ASSERT_TRUE(title);
    // At least a few syllables, not just the ellipsis.
    EXPECT_GE(title->x1 - title->x0, 18.0f * 5)
        << "title cut to " << title->x1 - title->x0 << " px";
}

TEST(window_fonts, typed_text_watch_names_and_option_labels_are_baked_at_the_body_size)
{
    Panels panels;
    panels.settle();
    struct Case {
        const char* what;
        std::function<void(Panels&)> set;
        char16_t character;
    };
    const Case cases[] = {
        { "typed watch name", [](Panels& p) { p.form.name = "麒麟 감시"; }, u'麒' },
        { "typed keywords", [](Panels& p) { p.form.include_keywords = "✔급처"; }, u'✔' },
        { "watch name in the list",
            [](Panels& p) {
                runtime::WatchRow row;
                row.name = "鳳凰";
                p.snapshot.watch_rows = { row };
            },
            u'鳳' },
        { "filter option label",
            [](Panels& p) {
                p.form.option_groups = { ListingOptionGroup {
                    "server", "서버", { ListingOption { "1", "白虎 서버" } } } };
            },
            u'虎' },
    };
    for (const Case& c : cases) {
        c.set(panels);
        panels::note_shown_texts(panels.snapshot, panels.form, "");
        panels.settle();
        ImFont* body = window_fonts().font(Family::Proportional, ui::kBodyFontSize);
        EXPECT_NE(body->FindGlyphNoFallback(ImWchar(c.character)), nullptr) << c.what;
    }
}

} // namespace quorvel::app::shell
