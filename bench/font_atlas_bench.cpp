// The font atlas's worst realistic build: every text size the window draws
// (the four alert sizes in both families, the headings, small texts and the
// body) and a status of 50 alerts whose titles hold 1,500 distinct Hanja,
// drawn at the body size (hover texts) and at every alert size. Prints the
// build time (the toolkit's build plus the RGBA copy the renderer uploads),
// the texture size and the glyph count, best and median of several builds.
//   build/bench/bench_font_atlas [builds]

#include "app/ui/font_book.hpp"
#include "app/ui/korean_font.hpp"
#include "app/ui/theme.hpp"
#include "platform/fonts.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quorvel;

using app::ui::font_book::Family;

namespace {

std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    ImGui::CreateContext();
    auto korean = platform::korean_font_file();
    if (!korean) {
        std::puts("no Korean font installed");
        return 1;
    }
    platform::FontFace face { *korean, 0 };

    // 50 titles of 30 distinct Hanja each, with Hangul and symbols.
    std::vector<std::string> titles;
    char32_t next = 0x4E00;
    for (int t = 0; t < 50; ++t) {
        std::string title = "✔즉시 ㈜바로 Ⅲ 판매 ";
        for (int n = 0; n < 30; ++next) {
            if (platform::face_has_char(face, next)) {
                title += utf8(next);
                ++n;
            }
        }
        titles.push_back(title);
    }

    // The sizes besides the alert size: headings, slogan, small texts.
    const float other_sizes[] = { 10.0f, 10.5f, 11.2f, 11.5f, 15.0f, 16.5f, 18.0f };
    struct Scenario {
        const char* name;
        std::vector<float> alert_sizes;
    };
    // One alert size is drawn at a time; right after the text size changed,
    // the build still holds the old one; all four is the bound.
    const Scenario scenarios[] = {
        { "one alert size (18 px)", { 18.0f } },
        { "just after a text-size change (15.5 and 18 px)", { 15.5f, 18.0f } },
        { "all four alert sizes at once", { 11.0f, 13.0f, 15.5f, 18.0f } },
    };
    for (const Scenario& scenario : scenarios) {
        std::vector<double> times;
        app::ui::FontBuildStats stats;
        for (int run = 0; run < runs; ++run) {
            app::ui::install_korean_font();
            auto& book = app::ui::font_book::window_fonts();
            // The rows at the alert size, their hover texts at the body size.
            for (const std::string& title : titles)
                book.note(Family::Proportional, app::ui::kBodyFontSize, title);
            for (const std::string& title : titles)
                for (float size : scenario.alert_sizes) {
                    book.note(Family::Proportional, size, title);
                    book.note(Family::Monospace, size, "12:00:01 1,234,567원");
                }
            for (float size : other_sizes)
                book.note(Family::Proportional, size,
                    "토링이 싸면 토링한다, 토링. 왼손은 거들 뿐. 설정 열림");
            auto started = std::chrono::steady_clock::now();
            app::ui::rebuild_fonts_if_wanted();
            unsigned char* pixels = nullptr;
            int width = 0;
            int height = 0;
            ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
            times.push_back(std::chrono::duration<double, std::milli>(
                std::chrono::steady_clock::now() - started)
                                .count());
            stats = app::ui::last_font_build();
        }
        std::sort(times.begin(), times.end());
        std::printf("%s: %d fonts, %d glyphs, texture %d x %d; build + RGBA copy best %.1f ms, "
                    "median %.1f ms (%d builds)\n",
            scenario.name, stats.fonts, stats.glyphs, stats.width, stats.height, times.front(),
            times[times.size() / 2], runs);
    }

    // The start-up build: the body size alone.
    app::ui::install_korean_font();
    std::printf("start-up build (body size): %.1f ms, texture %d x %d\n",
        app::ui::last_font_build().milliseconds, app::ui::last_font_build().width,
        app::ui::last_font_build().height);
    ImGui::DestroyContext();
}
