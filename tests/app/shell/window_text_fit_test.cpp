// Every text fits its frame and every character is drawn: the minimum size
// at the largest text, the fonts' atlas, the Korean titles under each
// locale, wrapped notes and a heading's baseline.

#include "window_fixture.hpp"

namespace quorvel::app::shell {

TEST_F(Window, the_browser_needed_title_reaches_the_window_manager_whole_under_the_users_locale)
{
    // A German locale (decimal comma), compiled into the test's folder: the
    // title arrives whole, and numbers keep the C locale's point.
    fs::path locales = home / "locales";
    fs::create_directories(locales);
    bool german = std::system(("localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string()
                      + "' >/dev/null 2>&1")
                                  .c_str())
        == 0;
    std::optional<test_support::ScopedEnv> locpath_env(std::in_place, "LOCPATH", locales.string());
    std::optional<test_support::ScopedEnv> lc_all_env(
        std::in_place, "LC_ALL", german ? "de_DE.UTF-8" : "C.UTF-8");
    Fakes fakes;
    fakes.chrome = false;
    std::string net_wm_name;
    std::string wm_name;
    Script script;
    script.keep_awake()
        .await_window("토링이 — Chrome 필요")
        .then([&](SDL_Window* window) {
            std::string id = x_window_id(window);
            net_wm_name = shell("xprop -id " + id + " _NET_WM_NAME");
            wm_name = shell("xprop -id " + id + " WM_NAME");
            return true;
        })
        .click("종료");
    auto ran = run(fakes, script);
    std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    std::string decimal_point = std::localeconv()->decimal_point;
    // The rest of the test program runs in the C locale, as before.
    lc_all_env.reset();
    locpath_env.reset();
    std::setlocale(LC_ALL, "C");
    ASSERT_OK(ran);
    EXPECT_EQ(net_wm_name, "_NET_WM_NAME(UTF8_STRING) = \"토링이 — Chrome 필요\"\n");
    EXPECT_NE(wm_name.find("토링이 — Chrome 필요"), std::string::npos) << wm_name;
    EXPECT_EQ(numeric, "C");
    EXPECT_EQ(decimal_point, ".");
}

TEST_F(Window, at_the_minimum_size_and_the_largest_text_every_text_fits_its_frame)
{
    Fakes fakes;
    AppServices services = fakes.services();
    auto calls = fakes.calls;
    services.watch_thread_body = [calls](runtime::SharedStatusHandle status,
                                     runtime::ControlFlagsHandle flags) {
        EXPECT_TRUE(status->with_locked([](runtime::SharedStatus& s) {
            s.font_size = records::FontSize::XLarge;
            s.sound = records::NotifySound::Reminder;
            s.running = true;
            s.status_text = "감시 중";
            s.watch_rows.push_back(runtime::WatchRow { "w1",
                "https://www.barotem.com/product/lists/1",
                "≤1050원 · 수량 이하 5만 · 포함[데나,팝니다] → 알림: 신규/최저가/판매됨",
                std::string("아데나 만당 감시 — 리니지 서버 전체와 계정 거래 포함한 긴 이름") });
            s.recent_alerts.push_back(runtime::AlertRow { "12:34:56", "조건 매물", "1,050원", "5만",
                "✔즉시 ❤ 天上天下 Ⅲ 🔥 ㈜바로 아데나 팝니다 급처 아주 긴 제목이 이어집니다",
                std::nullopt, std::string("https://www.barotem.com/product/1"), true });
        }));
        wait_for_quit(flags);
        calls->loop_saw_quit = true;
    };
    std::string overflow;
    auto no_overflow = [&overflow](SDL_Window*) {
        overflow += overflowing_widgets();
        return true;
    };
    auto sized = [](SDL_Window* window) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return w == 400 && h == 440;
    };
    Script script;
    script.keep_awake()
        .then([](SDL_Window* window) {
            SDL_SetWindowSize(window, 400, 440);
            return true;
        })
        .then(sized)
        .then([](SDL_Window*) { return probe_fit_shown("summary"); })
        .then(no_overflow)
        .then([](SDL_Window* window) {
            screenshot(window, "minimum_size.png");
            return true;
        })
        .click("설정")
        .then([](SDL_Window*) { return probe_fit_shown("##alert_font"); })
        .then(no_overflow)
        .then([](SDL_Window* window) {
            screenshot(window, "settings_largest_text.png");
            return true;
        })
        // The quantity condition, scrolled into view, then switched on.
        .then([](SDL_Window* window) {
            auto at = ui::probe_find("사용");
            int w = 0, h = 0;
            SDL_GetWindowSize(window, &w, &h);
            if (at && at->centre_y() > 80 && at->centre_y() < h - 120)
                return true;
            wheel(at && at->centre_y() <= 80 ? 1 : -1)(window);
            return false;
        })
        .click("사용")
        .then([](SDL_Window*) { return true; })
        .then(no_overflow)
        .then([](SDL_Window* window) {
            screenshot(window, "form_quantity_condition.png");
            return true;
        })
        .then(tray_event(fakes, "quit"));
    auto ran = run(services, script);
    ASSERT_OK(ran);
    EXPECT_EQ(overflow, "");
}

namespace {

// A loop that reports one watch and one alert whose title holds Hanja,
// symbols from a second font and an emoji no installed font has, at the
// largest text size, then waits for the quit.
constexpr const char* kMixedTitle = "✔즉시 ❤ 天上天下 Ⅲ 🔥 ㈜바로 — 龍王 아이템 급처분";

void report_mixed_title(runtime::SharedStatusHandle status, runtime::ControlFlagsHandle flags)
{
    (void)status->with_locked([](runtime::SharedStatus& s) {
        runtime::WatchRow watch;
        watch.id = "w1";
        watch.name = "天上 ㈜바로";
        watch.url = "http://127.0.0.1:9/list";
        watch.summary = "≤1050원";
        s.watch_rows = { watch };
        runtime::AlertRow row = price_alert_row(kMixedTitle);
        row.extra = "판매자Ⅲ";
        row.url = "https://www.barotem.com/product/1";
        runtime::AlertRow older = row;
        older.time_text = "11:59:40";
        older.kind_label = "신규";
        older.is_price_alert = false;
        older.price_text = "987원";
        s.recent_alerts = { row, older };
        s.font_size = records::FontSize::XLarge;
        s.running = true;
    });
    wait_for_quit(flags);
}

} // namespace

TEST_F(Window, alert_titles_draw_every_character_a_font_has_crisp_at_the_largest_size)
{
    Fakes fakes;
    AppServices services = fakes.services();
    services.watch_thread_body = report_mixed_title;
    using ui::font_book::Family;
    auto& book = ui::font_book::window_fonts();
    std::size_t builds = 0;
    int quiet_frames = 0;
    // The atlas has settled: no rebuild is wanted for ten frames.
    auto settled = [&](SDL_Window*) {
        if (book.rebuild_wanted() || book.builds() != builds) {
            builds = book.builds();
            quiet_frames = 0;
            return false;
        }
        return ++quiet_frames > 10;
    };
    auto resize = [&](int width, int height) {
        return [&, width, height](SDL_Window* window) {
            SDL_SetWindowSize(window, width, height);
            quiet_frames = 0;
            return true;
        };
    };
    auto sized = [&](int width) {
        return [&, width](SDL_Window* window) {
            int w = 0;
            SDL_GetWindowSize(window, &w, nullptr);
            return w == width && settled(window);
        };
    };
    Script script;
    script
        .then([](SDL_Window*) { return ui::probe_find("알림 제목 0").has_value(); })
        // The pointer rests on the first title, which shows its hover text.
        .then([](SDL_Window* window) {
            auto title = ui::probe_find("알림 제목 0");
            if (!title)
                return false;
            SDL_WarpMouseInWindow(window, int(title->centre_x()), int(title->centre_y()));
            return true;
        })
        .then(settled)
        .then([&](SDL_Window* window) {
            // Every character some font has is in the fonts that draw the
            // row (18 px) and its hover text (the body size).
            ImFont* row_font = book.font(Family::Proportional, 18.0f);
            ImFont* hover_font = book.font(Family::Proportional, ui::kBodyFontSize);
            EXPECT_FLOAT_EQ(row_font->FontSize, 18.0f);
            EXPECT_FLOAT_EQ(book.font(Family::Monospace, 18.0f)->FontSize, 18.0f);
            for (char16_t c : std::u16string_view(u"✔즉시❤天上下Ⅲ㈜바로龍王"))
                for (ImFont* font : { row_font, hover_font })
                    EXPECT_NE(font->FindGlyphNoFallback(ImWchar(c)), nullptr)
                        << "U+" << std::hex << unsigned(c) << " at " << font->FontSize;
            const ui::FontBuildStats& stats = ui::last_font_build();
            std::printf("[fonts] last build %.1f ms, %d x %d, %d fonts, %d glyphs\n",
                stats.milliseconds, stats.width, stats.height, stats.fonts, stats.glyphs);
            EXPECT_TRUE(save_window_picture(window, "alerts_mixed_title_xlarge.png"));
            return true;
        })
        .then(resize(400, 440))
        .then(sized(400))
        .then([&](SDL_Window* window) {
            // At the minimum width the title keeps room for its words on a
            // line of its own inside the window, and the row's button is as
            // tall as the row's 18 px text.
            auto title = ui::probe_find("알림 제목 0");
            auto button = ui::probe_find("알림 열기 0");
            EXPECT_TRUE(title && button);
            if (title && button) {
                EXPECT_GE(title->x1 - title->x0, 18.0f * 5);
                EXPECT_LE(title->x1, 400.0f);
                EXPECT_GE(title->y0, button->y1 - 1.0f);
                EXPECT_NEAR(button->y1 - button->y0, 18.0f, 1.0f);
            }
            EXPECT_TRUE(save_window_picture(window, "alerts_xlarge_min_size.png"));
            return true;
        })
        .then(resize(540, 640))
        .then(sized(540))
        .click("설정")
        .then(settled)
        .then([&](SDL_Window* window) {
            EXPECT_TRUE(save_window_picture(window, "settings_xlarge.png"));
            return true;
        })
        .quit_through_close_dialog()
        .keep_awake();
    auto ran = run(services, script);
    ASSERT_OK(ran);
}

namespace {

// The characters of `text` beyond ASCII that no installed font has, as
// fontconfig's font list (fc-list) answers.
std::string characters_no_font_has(std::u32string_view text)
{
    std::string missing;
    std::u32string asked;
    for (char32_t c : text) {
        if (c < 0x80 || asked.find(c) != std::u32string::npos)
            continue;
        asked += c;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", unsigned(c));
        if (shell(std::string("fc-list ':charset=") + hex + "' file | head -n 1").empty())
            missing += std::string("U+") + hex + " ";
    }
    return missing;
}

// The alert rows the loop reports, two per text size, each with syllables
// outside the common set that the body size holds from the start.
struct AlertLevel {
    records::FontSize size;
    std::u32string titles[2];
};
const AlertLevel kAlertLevels[] = {
    { records::FontSize::Small, { U"똠방 급처 — 햏 아이템 삩쥽", U"아데나 만당 뷁 판매" } },
    { records::FontSize::Normal, { U"훪꺞 퇐쀱 세트 팝니다", U"끬룠 떁쪎 계정 거래" } },
    { records::FontSize::Large, { U"쌰 믜 툎쀈 매물 급구", U"쬶뒔 쀶굂 신규 등록" } },
    { records::FontSize::XLarge, { U"샾 꺆 읎 뷈쵎 최저가", U"싋뫴 쯑뤗 눤띡 아이템" } },
};

std::string utf8(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A loop that knows the configuration file and adds the rows of one more
// level each time `levels` grows, newest first.
void feed_alert_levels(std::shared_ptr<std::atomic<int>> levels, std::string config_path,
    runtime::SharedStatusHandle status, runtime::ControlFlagsHandle flags)
{
    (void)status->with_locked([&](runtime::SharedStatus& s) {
        s.config_path_text = config_path;
        s.running = true;
        s.font_size = records::FontSize::Small;
    });
    int given = 0;
    while (!flags->quit.load()) {
        for (; given < levels->load(); ++given) {
            const AlertLevel& level = kAlertLevels[given];
            (void)status->with_locked([&](runtime::SharedStatus& s) {
                s.font_size = level.size;
                for (const std::u32string& title : level.titles) {
                    runtime::AlertRow row;
                    row.time_text = "12:00:0" + std::to_string(given);
                    row.kind_label = "신규";
                    row.price_text = "1,050원";
                    row.quantity_text = "5만";
                    row.title = utf8(title);
                    row.url = "https://www.barotem.com/product/1";
                    s.recent_alerts.insert(s.recent_alerts.begin(), row);
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The window with the real filter-option load: Chromium renders a list page
// with a filter bar served on 127.0.0.1.
class WindowBrowser : public fetch_test::BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        config_env.emplace("XDG_CONFIG_HOME", (home / "config").string());
        server.route("GET", "/barotem.com/list",
            fetch_test::Response { 200, "text/html; charset=utf-8",
                test_support::fixture("barotem_list.html"), false });
    }

    test_support::TempDir home;
    std::optional<test_support::ScopedEnv> config_env;
};

} // namespace

// Each new text is drawn first in a frame whose atlas lacks some of its
// characters: the validation message and the options message at the small
// size, and alert rows at each of the four alert sizes. No frame that
// reaches the screen shows a fallback glyph in place of a character that a
// font has.
TEST_F(WindowBrowser, no_presented_frame_shows_a_fallback_glyph_for_a_character_a_font_has)
{
    std::u32string shown_texts = U"URL을 입력하세요. 옵션 2개를 불러왔습니다 불러오는 중…";
    for (const AlertLevel& level : kAlertLevels)
        for (const std::u32string& title : level.titles)
            shown_texts += title;
    ASSERT_EQ(characters_no_font_has(shown_texts), "");

    fs::path cfg = home / "cfg.json";
    test_support::write_file(cfg, R"({"watches":[]})");
    Fakes fakes;
    AppServices services = fakes.services();
    auto levels = std::make_shared<std::atomic<int>>(0);
    services.watch_thread_body = [levels, path = cfg.string()](runtime::SharedStatusHandle status,
                                     runtime::ControlFlagsHandle flags) {
        feed_alert_levels(levels, path, std::move(status), std::move(flags));
    };
    FallbackWatch fallbacks;
    // Some frames run after a change (frames that change nothing are not
    // presented again).
    auto frames = [](int count) {
        auto left = std::make_shared<int>(count);
        return [left](SDL_Window*) { return --*left <= 0; };
    };
    Script script;
    script
        .then([](SDL_Window* window) {
            SDL_SetWindowSize(window, 540, 960);
            return true;
        })
        .then([](SDL_Window* window) {
            int h = 0;
            SDL_GetWindowSize(window, nullptr, &h);
            return h == 960;
        })
        .click("설정")
        .then([](SDL_Window*) { return ui::probe_find("감시 추가").has_value(); })
        // The empty URL's validation message.
        .click("감시 추가")
        .then(frames(10))
        .then([](SDL_Window* window) {
            EXPECT_TRUE(save_window_picture(window, "fallback_validation_message.png"));
            return true;
        })
        // The list URL typed in: its options load and their message shows.
        .click("##url")
        .then(type_text(server.url("/barotem.com/list")))
        .then([](SDL_Window*) { return probe_fit_shown("##combo"); })
        .then(frames(10))
        .then([](SDL_Window* window) {
            EXPECT_TRUE(save_window_picture(window, "fallback_options_loaded.png"));
            return true;
        })
        .click("설정");
    for (int level = 0; level < int(std::size(kAlertLevels)); ++level) {
        const std::string last_row = "알림 제목 " + std::to_string(2 * level + 1);
        script
            .then([levels, level](SDL_Window*) {
                levels->store(level + 1);
                return true;
            })
            .then([last_row](SDL_Window*) { return ui::probe_find(last_row).has_value(); })
            .then(frames(10));
        if (level == 0 || level + 1 == int(std::size(kAlertLevels)))
            script.then([level](SDL_Window* window) {
                EXPECT_TRUE(save_window_picture(window,
                    level == 0 ? "fallback_alerts_small.png" : "fallback_alerts_xlarge.png"));
                return true;
            });
    }
    // The form's messages again, at the largest text size.
    script.click("설정")
        .then([](SDL_Window*) { return ui::probe_find("감시 추가").has_value(); })
        .then(frames(10))
        .then([](SDL_Window* window) {
            EXPECT_TRUE(save_window_picture(window, "fallback_form_messages_xlarge.png"));
            return true;
        });
    script.then([tray = fakes.tray](SDL_Window*) {
        tray->menu_events.push_back("quit");
        return true;
    });
    ShellHooks hooks = script.hooks();
    hooks.after_present = [&](SDL_Window*) { fallbacks.check(); };
    auto ran = run_desktop_app(services, hooks);
    ASSERT_OK(ran);
    EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
    EXPECT_EQ(fallbacks.faults, "") << "frames that showed a character as its fallback glyph";
    EXPECT_GT(fallbacks.presented, 10);
}

TEST_F(Window, both_windows_are_found_by_their_korean_titles_under_a_korean_and_the_c_locale)
{
    fs::path locales = home / "locales";
    ASSERT_TRUE(generate_locale(locales, "ko_KR.UTF-8"));
    test_support::ScopedEnv locpath_env("LOCPATH", locales.string());
    struct Case {
        const char* locale;
        bool chrome;
        const char* title;
    };
    const Case cases[] = {
        { "ko_KR.UTF-8", true, "토링이" },
        { "ko_KR.UTF-8", false, "토링이 — Chrome 필요" },
        { "C", true, "토링이" },
        { "C", false, "토링이 — Chrome 필요" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ", " + c.title);
        std::optional<test_support::ScopedEnv> lc_all_env(std::in_place, "LC_ALL", c.locale);
        Fakes fakes;
        fakes.chrome = c.chrome;
        // A window list of a Korean desktop looks the window up by its
        // ICCCM name, also after the window was hidden and shown again.
        const std::string search = "LC_ALL=ko_KR.UTF-8 xdotool search --all --pid "
            + std::to_string(getpid()) + " --name '^" + c.title + "$' 2>/dev/null";
        // The window list may look before the window manager has mapped the
        // window: it is asked again for a while.
        struct Lookup {
            bool found = false;
            int tries = 0;
        };
        Lookup at_start;
        Lookup after_showing;
        auto look_up = [&search](Lookup& lookup) {
            return [&search, &lookup](SDL_Window*) {
                lookup.found = !shell(search).empty();
                return lookup.found || ++lookup.tries > 100;
            };
        };
        std::string wm_name;
        std::string icon_name;
        Script script;
        script.keep_awake()
            .then(look_up(at_start))
            .then([&](SDL_Window* window) {
                std::string id = x_window_id(window);
                wm_name = shell("LC_ALL=ko_KR.UTF-8 xprop -id " + id + " WM_NAME");
                icon_name = shell("LC_ALL=ko_KR.UTF-8 xprop -id " + id + " WM_ICON_NAME");
                SDL_HideWindow(window);
                return true;
            })
            .then(window_flag(SDL_WINDOW_HIDDEN, true))
            .then([](SDL_Window* window) {
                SDL_ShowWindow(window);
                return true;
            })
            .then(window_flag(SDL_WINDOW_SHOWN, true))
            .then(look_up(after_showing));
        if (c.chrome)
            script.then(tray_event(fakes, "quit"));
        else
            script.request_close();
        auto ran = run(fakes, script);
        lc_all_env.reset();
        std::setlocale(LC_ALL, "C");
        ASSERT_OK(ran);
        EXPECT_TRUE(at_start.found) << "found by its name when it first showed";
        EXPECT_TRUE(after_showing.found) << "found by its name after hiding and showing";
        EXPECT_EQ(wm_name, "WM_NAME(UTF8_STRING) = \"" + std::string(c.title) + "\"\n");
        EXPECT_EQ(icon_name, "WM_ICON_NAME(UTF8_STRING) = \"" + std::string(c.title) + "\"\n");
    }
}

TEST_F(Window, update_notes_wrap_inside_their_dialog_with_its_buttons_in_view)
{
    const std::string note
        = repeated_to("글자 크기 선택이 추가되었고 기타 여러 가지 버그를 고쳤습니다. ", 300);
    // Notes taller than the window: they scroll inside the dialog.
    std::string release_notes;
    for (int line = 1; line <= 60; ++line)
        release_notes
            += "- 고친 점 " + std::to_string(line) + ": 알림 목록과 설정 화면을 다듬었습니다\n";
    struct Case {
        records::FontSize size;
        const char* picture;
    };
    for (Case c : { Case { records::FontSize::Small, "small" },
             Case { records::FontSize::XLarge, "xlarge" } }) {
        SCOPED_TRACE(c.picture);
        Fakes fakes;
        fakes.notice = AppUpdateNotice { "1.6.1", note };
        AppServices services = fakes.services();
        services.watch_thread_body = [&](runtime::SharedStatusHandle status,
                                         runtime::ControlFlagsHandle flags) {
            (void)status->with_locked([&](runtime::SharedStatus& s) {
                s.update = records::UpdateManifest { .version = "1.7.0", .notes = release_notes };
                s.font_size = c.size;
                s.running = true;
            });
            wait_for_quit(flags);
        };
        std::string outside;
        auto check_dialog = [&](std::string title, std::vector<std::string> buttons, int width,
                                int height, std::string picture) {
            return [&, title, buttons, width, height, picture](SDL_Window* window) {
                for (const std::string& label : buttons)
                    outside += outside_window(label, width, height);
                outside += outside_window(title, width, height);
                outside += outside_window("업데이트 내용", width, height);
                outside += overflowing("업데이트 내용");
                EXPECT_TRUE(save_window_picture(window, picture));
                return true;
            };
        };
        auto resize = [](int width, int height) {
            return [width, height](SDL_Window* window) {
                SDL_SetWindowSize(window, width, height);
                return true;
            };
        };
        const std::string suffix = std::string("_") + c.picture + ".png";
        Script script;
        script.keep_awake()
            .then(resize(400, 440))
            .then(sized_with(400, 440, "확인"))
            .then(settled_rect("업데이트 완료"))
            .then(check_dialog("업데이트 완료", { "확인" }, 400, 440, "update_done_notes" + suffix))
            .click("확인")
            .await_window("새 버전 알림")
            .then(settled_rect("새 버전 알림"))
            .then(check_dialog("새 버전 알림", { "지금 업데이트", "나중에" }, 400, 440,
                "new_version_notes" + suffix))
            // The notes scroll under the wheel; the buttons stay where they are.
            .then([](SDL_Window* window) {
                auto notes = ui::probe_find("업데이트 내용");
                if (!notes)
                    return false;
                SDL_WarpMouseInWindow(window, int(notes->centre_x()), int(notes->centre_y()));
                SDL_Event event {};
                event.type = SDL_MOUSEWHEEL;
                event.wheel.windowID = SDL_GetWindowID(window);
                event.wheel.y = -5;
                event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
                SDL_PushEvent(&event);
                return true;
            })
            .then(settled_rect("새 버전 알림"))
            .then(check_dialog("새 버전 알림", { "지금 업데이트", "나중에" }, 400, 440,
                "new_version_notes_scrolled" + suffix))
            .then(resize(1000, 900))
            .then(sized_with(1000, 900, "나중에"))
            .then(settled_rect("새 버전 알림"))
            .then(check_dialog("새 버전 알림", { "지금 업데이트", "나중에" }, 1000, 900,
                "new_version_notes_large_window" + suffix))
            .click("나중에")
            .await_window("새 버전 알림", false)
            .quit_through_close_dialog();
        auto ran = run(services, script);
        ASSERT_OK(ran);
        EXPECT_EQ(outside, "");
    }
}

namespace {

// A picture's pixels as rows of RGB bytes.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
    const unsigned char* at(int x, int y) const
    {
        return reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (y * width + x);
    }
};

Picture read_picture(const fs::path& file, int width, int height)
{
    Picture picture { width, height, shell("convert '" + file.string() + "' -depth 8 rgb:-") };
    EXPECT_EQ(picture.rgb.size(), std::size_t(3 * width * height));
    return picture;
}

// The lowest row of `rect` (its columns narrowed by `inset`, its bottom
// moved down by `below`) that holds a pixel of ink, as `is_ink` tells; -1
// when there is none. For text, whose letters stand on the baseline, that is
// where the baseline is drawn.
int lowest_ink(const Picture& picture, ui::ProbeRect rect, float inset, int below,
    const std::function<bool(const unsigned char*)>& is_ink)
{
    int x0 = std::max(0, int(rect.x0 + inset));
    int x1 = std::min(picture.width, int(rect.x1 - inset));
    int y0 = std::max(0, int(rect.y0));
    int y1 = std::min(picture.height, int(rect.y1) + below);
    for (int y = y1 - 1; y >= y0; --y)
        for (int x = x0; x < x1; ++x)
            if (is_ink(picture.at(x, y)))
                return y;
    return -1;
}

} // namespace

TEST_F(Window, the_settings_heading_its_mark_and_its_close_button_share_one_baseline)
{
    struct Case {
        records::FontSize size;
        const char* picture;
    };
    for (Case c : { Case { records::FontSize::Small, "settings_header_small.png" },
             Case { records::FontSize::XLarge, "settings_header_xlarge.png" } }) {
        SCOPED_TRACE(c.picture);
        Fakes fakes;
        AppServices services = fakes.services();
        services.watch_thread_body = reporting_size(c.size);
        std::optional<int> heading, mark, close;
        fs::path file = fs::path(QUORVEL_ARTEFACTS) / c.picture;
        Script script;
        script.keep_awake()
            .then(sized_with(540, 640, "설정"))
            .click("설정")
            .then([](SDL_Window*) { return ui::probe_find("설정 닫기").has_value(); })
            .then(settled_rect("설정 닫기"))
            .then([&](SDL_Window* window) {
                EXPECT_TRUE(save_window_picture(window, c.picture));
                Picture picture = read_picture(file, 540, 640);
                auto heading_at = ui::probe_find("설정 제목");
                auto mark_at = ui::probe_find("설정 열림");
                auto close_at = ui::probe_find("설정 닫기");
                EXPECT_TRUE(heading_at && mark_at && close_at);
                if (picture.rgb.size() != std::size_t(3 * 540 * 640) || !heading_at || !mark_at
                    || !close_at)
                    return true;
                // Amber letters, grey letters, dark letters on the amber button.
                // Letters may reach a little below their line; the button's
                // own edge may not count.
                heading = lowest_ink(picture, *heading_at, 0, 4,
                    [](const unsigned char* p) { return p[0] > 150 && p[2] < 120; });
                mark = lowest_ink(picture, *mark_at, 0, 4,
                    [](const unsigned char* p) { return p[1] > 90 && p[2] > 90; });
                close = lowest_ink(
                    picture, *close_at, 12, -2, [](const unsigned char* p) { return p[0] < 140; });
                return true;
            })
            .quit_through_close_dialog();
        auto ran = run(services, script);
        ASSERT_OK(ran);
        ASSERT_TRUE(heading && mark && close);
        EXPECT_GT(*heading, 0);
        std::printf("[baseline] 설정 %d, 열림 %d, 닫기 %d\n", *heading, *mark, *close);
        EXPECT_NEAR(*mark, *heading, 1);
        EXPECT_NEAR(*close, *heading, 1);
    }
}

} // namespace quorvel::app::shell
