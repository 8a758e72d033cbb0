// The watch form in the real window under a private X server, with the real
// filter-option load (Chromium renders a list page served on 127.0.0.1):
// the fields below the option rows stay where they are while the options
// load, arrive and go; an option combo stays inside the window at its
// minimum size; characters beyond U+FFFF typed or pasted reach cfg.json as
// themselves, and one paste inserts once across a frame run again for its
// atlas.

#include "app/shell/run_desktop_app.hpp"
#include "app/ui/font_book.hpp"
#include "core/text.hpp"
#include "fake_services.hpp"
#include "support/browser_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "window_script.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace quorvel::app::shell {

using test_app::Fakes;
using test_support::shell;
namespace fs = std::filesystem;

namespace {

class FormWindow : public fetch_test::BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        config_env.emplace("XDG_CONFIG_HOME", (home / "config").string());
        test_support::write_file(cfg, R"({"watches":[]})");
    }

    // The services of a window whose loop knows cfg.json; the loop's status
    // is handed to `status` for the test to change.
    AppServices services(const Fakes& fakes,
        std::shared_ptr<runtime::SharedStatusHandle> status
        = std::make_shared<runtime::SharedStatusHandle>())
    {
        AppServices s = fakes.services();
        s.watch_thread_body = [status, path = cfg.string()](runtime::SharedStatusHandle shared,
                                  runtime::ControlFlagsHandle flags) {
            (void)shared->with_locked([&](runtime::SharedStatus& st) {
                st.config_path_text = path;
                st.running = true;
            });
            *status = shared;
            wait_for_quit(flags);
        };
        return s;
    }

    test_support::TempDir home;
    std::optional<test_support::ScopedEnv> config_env;
    fs::path cfg = home / "cfg.json";
};

// Where the widgets below the option rows were drawn, as "label: y" lines.
std::string rows_below()
{
    std::string out;
    for (const char* label :
        { "##limit_price", "사용", "##include_keywords", "##exclude_keywords", "감시 추가" }) {
        auto rect = ui::probe_find(label);
        out += std::string(label) + ": "
            + (rect ? std::to_string(int(rect->y0)) : std::string("not drawn")) + "\n";
    }
    return out;
}

Script::Step quit(const Fakes& fakes)
{
    return [tray = fakes.tray](SDL_Window*) {
        tray->menu_events.push_back("quit");
        return true;
    };
}

// `count` Hangul syllables spread over the whole block, in UTF-8.
std::string rare_syllables(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        char32_t c = 0xAC00 + char32_t(i * 11172 / count);
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// The first watch of cfg.json, once there is one.
std::optional<nlohmann::json> first_watch(const fs::path& cfg)
{
    auto parsed = nlohmann::json::parse(test_support::read_file(cfg), nullptr, false);
    if (parsed.is_discarded() || !parsed.contains("watches") || parsed["watches"].empty())
        return std::nullopt;
    return parsed["watches"][0];
}

} // namespace

// The URL typed: the option rows' place is held by a loading line at once;
// the options arrive in that place and a URL edit gives it back to the
// loading line, and nothing below moves. At the minimum window size the
// combo holding a long choice ends inside the window, its text cut.
TEST_F(FormWindow, fields_below_the_option_rows_stay_put_and_combos_stay_in_the_window)
{
    std::string page = test_support::fixture("barotem_list.html");
    const std::string short_label = "<p>데포로쥬</p>";
    ASSERT_NE(page.find(short_label), std::string::npos);
    page.replace(page.find(short_label), short_label.size(),
        "<p>데포로쥬 — 리니지 클래식 신규 통합 서버 (2024년 오픈 기념 이벤트 진행 중)</p>");
    for (const char* target : { "/barotem.com/list?opt1=101", "/barotem.com/list?opt1=101&x=1" })
        server.route(
            "GET", target, fetch_test::Response { 200, "text/html; charset=utf-8", page, false });

    Fakes fakes;
    AppServices app_services = services(fakes);
    std::map<std::string, std::string> seen;
    auto note = [&seen](std::string state) {
        return [&seen, state](SDL_Window* window) {
            seen[state] = rows_below();
            screenshot(window, "option_rows_" + state + ".png");
            return true;
        };
    };
    std::string combo_outside;
    std::string combo_overflow;
    Script script;
    script.keep_awake();
    script.frame_budget(40000)
        .then(resize(540, 960))
        .then(sized(540, 960))
        .click("설정")
        .then([](SDL_Window*) { return ui::probe_find("##url").has_value(); })
        .click("##url")
        .then(type_text(server.url("/barotem.com/list?opt1=101")))
        .then([](SDL_Window*) { return probe_fit_shown("options_loading_line"); })
        .then(note("typed"))
        .frames(20)
        .then(note("loading"))
        .then([](SDL_Window*) { return probe_fit_shown("##combo"); })
        .frames(3)
        .then(note("arrived"))
        // A URL edit: the groups go, the loading line takes their place.
        .then(type_text("&x=1"))
        .then([](SDL_Window*) { return probe_fit_shown("options_loading_line"); })
        .then(note("edited"))
        .then([](SDL_Window*) { return probe_fit_shown("##combo"); })
        .frames(3)
        .then(note("arrived_again"))
        .then(resize(400, 440))
        .then(sized(400, 440))
        // The first combo scrolled into view.
        .then([](SDL_Window* window) {
            auto at = ui::probe_find("option opt1");
            if (!at)
                return false;
            if (at->y0 > 60 && at->y1 < 380)
                return true;
            wheel(at->y0 <= 60 ? 1 : -1)(window);
            return false;
        })
        .frames(3)
        .then([&](SDL_Window* window) {
            for (const char* key : { "option opt1", "option opt2" }) {
                auto rect = ui::probe_find(key);
                if (!rect || rect->x1 > 400.0f || rect->x0 < 0.0f)
                    combo_outside += std::string(key) + ": "
                        + (rect ? std::to_string(rect->x0) + ".." + std::to_string(rect->x1)
                                : std::string("not drawn"))
                        + "\n";
            }
            combo_overflow = overflowing("##combo");
            screenshot(window, "option_combo_minimum_width.png");
            return true;
        })
        .then(quit(fakes));
    auto ran = run_desktop_app(app_services, script.hooks());
    ASSERT_OK(ran);
    EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
    ASSERT_EQ(seen.size(), 5u);
    for (const auto& [state, rows] : seen)
        EXPECT_EQ(rows, seen["typed"]) << "after the state " << state;
    EXPECT_EQ(combo_outside, "");
    EXPECT_EQ(combo_overflow, "");
}

// The name gets emoji typed as SDL hands typed text over (through SDL's
// event queue); the keywords get a pasted text with an emoji through the
// real clipboard and Ctrl+V through X. The paste's frame also draws new alert rows at a new size,
// so the atlas is rebuilt and the frame runs again while Ctrl+V is held. cfg.json then holds
// exactly what was typed, and the paste once.
TEST_F(FormWindow, characters_beyond_u_ffff_are_saved_as_typed_and_a_paste_inserts_once)
{
    server.route("GET", "/barotem.com/list",
        fetch_test::Response {
            200, "text/html; charset=utf-8", test_support::fixture("barotem_list.html"), false });
    Fakes fakes;
    auto status = std::make_shared<runtime::SharedStatusHandle>();
    AppServices app_services = services(fakes, status);
    const std::string pasted = "㈜Ⅲ✔漢字😀, 집행검 +9 급처 아데나 데포로쥬 켄라우헬";
    std::size_t builds_before = 0;
    std::size_t builds_in_paste = 0;
    std::string window_id;
    Script script;
    script.keep_awake();
    script.frame_budget(40000)
        .then(resize(540, 960))
        .then(sized(540, 960))
        .then([&](SDL_Window* window) {
            window_id = x_window_id(window);
            shell("xdotool windowactivate --sync " + window_id + " 2>/dev/null");
            // Ctrl+V is held as long as the atlas takes to bake, which may be
            // longer than the display's key repeat delay: the test's private
            // display repeats no key.
            shell("xset r off");
            return true;
        })
        .click("설정")
        .then([](SDL_Window*) { return ui::probe_find("##url").has_value(); })
        .click("##url")
        .then(type_text(server.url("/barotem.com/list")))
        .click("##name")
        .then(type_text("이름😀"))
        .frames(2)
        .then(type_text("🔥"))
        .frames(5)
        .click("##include_keywords")
        .frames(2)
        .then([&](SDL_Window*) {
            EXPECT_EQ(SDL_SetClipboardText(pasted.c_str()), 0) << SDL_GetError();
            return true;
        })
        .frames(2)
        // New rows at the largest size in the shared status, and Ctrl+V down,
        // both before the next frame reads its input.
        .then([&](SDL_Window*) {
            (void)(*status)->with_locked([](runtime::SharedStatus& s) {
                s.font_size = records::FontSize::XLarge;
                runtime::AlertRow row;
                row.time_text = "12:00:01";
                row.kind_label = "신규";
                row.price_text = "1,050원";
                row.quantity_text = "5만";
                // Thousands of syllables the atlas has at no size yet: a
                // build long enough for the toolkit's key repeat (0.275 s)
                // had the run again counted it as time the key was held.
                row.title = rare_syllables(4000);
                s.recent_alerts = { row };
            });
            builds_before = ui::font_book::window_fonts().builds();
            shell("xdotool keydown ctrl+v");
            return true;
        })
        .then([&](SDL_Window*) {
            shell("xdotool keyup ctrl+v");
            builds_in_paste = ui::font_book::window_fonts().builds() - builds_before;
            return true;
        })
        .frames(10)
        .click("감시 추가")
        .then([&](SDL_Window*) { return first_watch(cfg).has_value(); })
        .then([](SDL_Window* window) {
            screenshot(window, "emoji_saved.png");
            return true;
        })
        .then(quit(fakes));
    auto ran = run_desktop_app(app_services, script.hooks());
    ASSERT_OK(ran);
    EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
    EXPECT_GT(builds_in_paste, 0u) << "the paste's frame did not run again for its atlas";
    auto watch = first_watch(cfg);
    ASSERT_TRUE(watch.has_value());
    EXPECT_EQ(watch->value("name", ""), "이름😀🔥");
    nlohmann::json keywords;
    for (auto it = watch->begin(); it != watch->end(); ++it)
        if (it->is_object() && it->contains("include_keywords"))
            keywords = (*it)["include_keywords"];
    if (watch->contains("include_keywords"))
        keywords = (*watch)["include_keywords"];
    EXPECT_EQ(
        keywords, nlohmann::json::array({ "㈜Ⅲ✔漢字😀", "집행검 +9 급처 아데나 데포로쥬 켄라우헬" }))
        << test_support::read_file(cfg);
}

namespace {

// Holds the script for `duration` while frames go on.
Script::Step hold_for(std::chrono::milliseconds duration)
{
    auto until = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    return [until, duration](SDL_Window*) {
        auto now = std::chrono::steady_clock::now();
        if (!*until)
            *until = now + duration;
        if (now < **until)
            return false;
        until->reset();
        return true;
    };
}

std::u32string utf32(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        Utf8Char c = decode_utf8_char(text, i);
        out += char32_t(c.code_point);
        i += c.length;
    }
    return out;
}

} // namespace

// A held Backspace repeats, at the desktop's pace; Ctrl+V held a third of a
// second pastes once, as the desktop's other programs do (the desktop
// repeats a key only after a longer hold).
TEST_F(FormWindow, held_keys_repeat_at_the_desktops_pace)
{
    server.route("GET", "/barotem.com/list",
        fetch_test::Response {
            200, "text/html; charset=utf-8", test_support::fixture("barotem_list.html"), false });
    Fakes fakes;
    AppServices app_services = services(fakes);
    const std::string typed = "가나다라마바사아자차카타파하";
    Script script;
    script.keep_awake();
    script.frame_budget(20000)
        .then(resize(540, 960))
        .then(sized(540, 960))
        .then([&](SDL_Window* window) {
            shell("xdotool windowactivate --sync " + x_window_id(window) + " 2>/dev/null");
            return true;
        })
        .click("설정")
        .then([](SDL_Window*) { return ui::probe_find("##url").has_value(); })
        .click("##url")
        .then(type_text(server.url("/barotem.com/list")))
        .click("##name")
        .then(type_text(typed))
        .then([](SDL_Window*) { return SDL_SetClipboardText("붙임") == 0; })
        .frames(3)
        .then([](SDL_Window*) {
            shell("xdotool keydown BackSpace");
            return true;
        })
        .then(hold_for(std::chrono::milliseconds(1000)))
        .then([](SDL_Window*) {
            shell("xdotool keyup BackSpace");
            return true;
        })
        .frames(3)
        // The desktop's own repeat is off for the paste: a busy machine may
        // draw a frame late and hold the keys past the desktop's repeat
        // delay, and only the toolkit's repeat is under test here.
        .then([](SDL_Window*) {
            shell("xset r off; xdotool keydown ctrl+v");
            return true;
        })
        .then(hold_for(std::chrono::milliseconds(350)))
        .then([](SDL_Window*) {
            shell("xdotool keyup ctrl+v; xset r on");
            return true;
        })
        .frames(3)
        .click("감시 추가")
        .then([&](SDL_Window*) { return first_watch(cfg).has_value(); })
        .then(quit(fakes));
    auto ran = run_desktop_app(app_services, script.hooks());
    ASSERT_OK(ran);
    EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
    auto watch = first_watch(cfg);
    ASSERT_TRUE(watch.has_value());
    std::u32string name = utf32(watch->value("name", ""));
    std::u32string letters = utf32(typed);
    // More than one character taken back by the held Backspace, then one
    // paste.
    ASSERT_GE(name.size(), 2u) << watch->value("name", "");
    std::u32string kept = name.substr(0, name.size() - 2);
    EXPECT_EQ(name.substr(name.size() - 2), U"붙임") << watch->value("name", "");
    EXPECT_EQ(letters.substr(0, kept.size()), kept) << watch->value("name", "");
    EXPECT_LT(kept.size() + 1, letters.size()) << watch->value("name", "");
}

} // namespace quorvel::app::shell
