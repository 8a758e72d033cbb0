// The real windows under a private X server: the main window and the
// browser-needed window, driven through the toolkit's real input (the pointer
// is moved onto a widget found by its label, then pressed), with the tray and
// the other collaborators replaced by recording fakes.

#include "app/run_desktop_app.hpp"
#include "app/ui/font_book.hpp"
#include "app/ui/korean_font.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/widget_probe.hpp"
#include "build_config.hpp"
#include "fake_services.hpp"
#include "support/expect_error.hpp"
#include "support/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel::app {

using test_app::Fakes;
using test_support::shell;
namespace fs = std::filesystem;

namespace {

// The X window id of an SDL window of this process, found by its title.
std::string x_window_id(SDL_Window* window)
{
    std::istringstream ids(shell("xdotool search --pid " + std::to_string(getpid()) + " --name '^"
        + std::string(SDL_GetWindowTitle(window)) + "$' 2>/dev/null"));
    std::string id;
    ids >> id;
    return id;
}

// A picture of the window's own content, kept with the test artefacts.
void screenshot(SDL_Window* window, const std::string& name)
{
    fs::create_directories(QUORVEL_ARTEFACTS);
    shell("import -window " + x_window_id(window) + " '"
        + (fs::path(QUORVEL_ARTEFACTS) / name).string() + "' 2>/dev/null");
}

// A frame-by-frame script: each step runs in the frames after its
// predecessor finished until it reports done. A script that does not finish
// within its frame budget ends the run with SDL_QUIT and fails the test, so
// a test never hangs.
class Script {
public:
    using Step = std::function<bool(SDL_Window*)>;

    Script& then(Step step)
    {
        steps_.push_back(std::move(step));
        return *this;
    }

    /// Waits until `title` is shown (or, with `shown` false, not shown).
    Script& await_window(std::string title, bool shown = true)
    {
        return then([title, shown](SDL_Window*) { return ui::probe_window_shown(title) == shown; });
    }

    /// Clicks the widget labelled `label`: the pointer moves onto it, then
    /// the left button is pressed; the release follows from the real pointer.
    Script& click(std::string label)
    {
        then([label](SDL_Window* window) {
            auto rect = ui::probe_find(label);
            if (!rect)
                return false;
            SDL_WarpMouseInWindow(window, int(rect->centre_x()), int(rect->centre_y()));
            return true;
        });
        then([](SDL_Window*) { return true; });
        then([](SDL_Window* window) {
            SDL_Event event {};
            event.type = SDL_MOUSEBUTTONDOWN;
            event.button.windowID = SDL_GetWindowID(window);
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = SDL_PRESSED;
            event.button.clicks = 1;
            SDL_PushEvent(&event);
            return true;
        });
        return then([](SDL_Window*) { return true; });
    }

    /// Sends the window manager's close request for the window.
    Script& request_close()
    {
        return then([](SDL_Window* window) {
            SDL_Event event {};
            event.type = SDL_WINDOWEVENT;
            event.window.event = SDL_WINDOWEVENT_CLOSE;
            event.window.windowID = SDL_GetWindowID(window);
            SDL_PushEvent(&event);
            return true;
        });
    }

    ShellHooks hooks()
    {
        return { [this](SDL_Window* window, int) {
            if (at_ < steps_.size() && steps_[at_](window))
                ++at_;
            if (keep_awake_ && !finished()) {
                SDL_Event wake {};
                wake.type = SDL_USEREVENT;
                SDL_PushEvent(&wake);
            }
            if (++frames_ > kFrameBudget && !gave_up_) {
                gave_up_ = true;
                SDL_Event quit {};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        } };
    }

    /// For windows that draw only on input: a wake-up event after every
    /// frame keeps the script's frames coming.
    Script& keep_awake()
    {
        keep_awake_ = true;
        return *this;
    }

    bool finished() const { return at_ == steps_.size(); }
    std::size_t step() const { return at_; }

private:
    static constexpr int kFrameBudget = 1000;
    std::vector<Step> steps_;
    std::size_t at_ = 0;
    int frames_ = 0;
    bool gave_up_ = false;
    bool keep_awake_ = false;
};

// Every test gets its own roaming folder, so the window state of one run
// never reaches another.
class Window : public ::testing::Test {
protected:
    test_support::TempDir home;
    test_support::ScopedEnv config_env { "XDG_CONFIG_HOME", (home / "config").string() };

    // The main window's state file, as the shell reads and writes it.
    fs::path state_file() const { return home / "config" / "시세 등대" / "data" / "app.ron"; }
    void save_geometry(int x, int y, int width, int height) const
    {
        fs::create_directories(state_file().parent_path());
        test_support::write_file(state_file(),
            "(\n    window: Some((x: " + std::to_string(x) + ", y: " + std::to_string(y)
                + ", width: " + std::to_string(width) + ", height: " + std::to_string(height)
                + ")),\n    imgui: r\"\",\n)\n");
    }

    Result<void> run(const Fakes& fakes, Script& script)
    {
        auto ran = run_desktop_app(fakes.services(), script.hooks());
        EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
        return ran;
    }

    static Script::Step tray_event(const Fakes& fakes, std::string id)
    {
        return [tray = fakes.tray, id](SDL_Window*) {
            tray->menu_events.push_back(id);
            return true;
        };
    }

    static Script::Step window_flag(Uint32 flag, bool set)
    {
        return [flag, set](SDL_Window* window) {
            return ((SDL_GetWindowFlags(window) & flag) != 0) == set;
        };
    }
};

} // namespace

TEST_F(Window, close_request_shows_the_close_dialog_until_a_real_exit)
{
    Fakes fakes;
    Script script;
    script.await_window("창 닫기", false)
        .request_close()
        .await_window("창 닫기")
        .request_close() // a second press changes nothing
        .await_window("창 닫기")
        .click("취소")
        .await_window("창 닫기", false)
        .then(tray_event(fakes, "quit"));
    auto ran = run(fakes, script);
    ASSERT_OK(ran);
    EXPECT_TRUE(fakes.calls->loop_saw_quit) << "the loop thread saw the quit flag and was joined";
}

TEST_F(Window, full_exit_from_the_close_dialog_ends_the_run)
{
    Fakes fakes;
    Script script;
    script.request_close().await_window("창 닫기").click("완전 종료");
    auto ran = run(fakes, script);
    ASSERT_OK(ran);
    EXPECT_TRUE(fakes.calls->loop_saw_quit);
}

TEST_F(Window, move_to_tray_hides_with_a_tray_host_and_minimises_without_one)
{
    for (bool host : { true, false }) {
        SCOPED_TRACE(host ? "with a tray host" : "without a tray host");
        Fakes fakes;
        fakes.tray->host = host;
        Script script;
        script.request_close()
            .await_window("창 닫기")
            .click("트레이로 이동")
            .then(window_flag(host ? SDL_WINDOW_HIDDEN : SDL_WINDOW_MINIMIZED, true))
            .then(tray_event(fakes, "open"))
            .then(window_flag(SDL_WINDOW_HIDDEN, false))
            .then(window_flag(SDL_WINDOW_MINIMIZED, false))
            .await_window("창 닫기", false)
            .then(tray_event(fakes, "quit"));
        auto ran = run(fakes, script);
        ASSERT_OK(ran);
    }
}

TEST_F(Window, first_run_shows_the_start_window_alone_then_the_homepage_prompt)
{
    Fakes fakes;
    fakes.first_run = true;
    fakes.home_prompt = true;
    Script script;
    script.await_window("토링이 시작하기")
        .then([](SDL_Window*) {
            return ui::probe_windows() == std::vector<std::string> { "토링이 시작하기" };
        })
        .click("나중에")
        .await_window("토링이 홈페이지")
        .then([](SDL_Window*) { return !ui::probe_window_shown("토링이 시작하기"); })
        .click("닫기")
        .await_window("토링이 홈페이지", false)
        .then(tray_event(fakes, "quit"));
    auto ran = run(fakes, script);
    ASSERT_OK(ran);
    EXPECT_EQ(fakes.calls->first_run_marks, 1);
    EXPECT_EQ(fakes.calls->shortcuts, 0);
    EXPECT_EQ(fakes.calls->home_dismissals, 0) << "닫기 hides the prompt for this run only";
}

TEST_F(Window, update_notice_holds_back_the_new_version_window_until_dismissed)
{
    Fakes fakes;
    fakes.notice = AppUpdateNotice { "1.6.1", "" };
    // The loop reports a newer release as soon as it runs.
    auto calls = fakes.calls;
    AppServices services = fakes.services();
    services.watch_thread_body
        = [calls](runtime::SharedStatusHandle status, runtime::ControlFlagsHandle flags) {
              EXPECT_TRUE(status->with_locked([](runtime::SharedStatus& s) {
                  s.update = records::UpdateManifest { .version = "1.7.0", .notes = "새 기능" };
              }));
              while (!flags->quit.load())
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              calls->loop_saw_quit = true;
          };
    Script script;
    script.await_window("업데이트 완료")
        .then([](SDL_Window*) { return !ui::probe_window_shown("새 버전 알림"); })
        .click("확인")
        .await_window("새 버전 알림")
        .click("지금 업데이트")
        .await_window("새 버전 알림", false)
        .then([tray = fakes.tray](SDL_Window*) {
            tray->menu_events.push_back("quit");
            return true;
        });
    auto ran = run_desktop_app(services, script.hooks());
    ASSERT_OK(ran);
    EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
    ASSERT_EQ(calls->notices_written.size(), 1u);
    EXPECT_EQ(calls->notices_written[0].version, "1.7.0");
    EXPECT_EQ(calls->notices_written[0].notes, "새 기능");
    EXPECT_EQ(calls->updates_applied, std::vector<std::string> { "1.7.0" });
}

TEST_F(Window, header_buttons_toggle_watching_and_open_the_makers_pages)
{
    Fakes fakes;
    Script script;
    script.click("감시 중지")
        .then([](SDL_Window*) { return ui::probe_find("감시 시작").has_value(); })
        .click("감시 시작")
        .then([](SDL_Window*) { return ui::probe_find("감시 중지").has_value(); })
        .click("홈페이지")
        .click("포롱이")
        .then(tray_event(fakes, "quit"));
    auto ran = run(fakes, script);
    ASSERT_OK(ran);
    using Change = std::pair<std::string, std::string>;
    EXPECT_EQ(fakes.tray->text_changes,
        (std::vector<Change> { { "toggle", "감시 시작" }, { "toggle", "감시 중지" } }));
    EXPECT_EQ(fakes.calls->opened,
        (std::vector<std::string> {
            std::string(kMakerSiteRoot) + "/watch", std::string(kMakerSiteRoot) + "/macro" }));
}

TEST_F(Window, without_chrome_the_browser_needed_window_offers_the_download)
{
    Fakes fakes;
    fakes.chrome = false;
    Script script;
    script.keep_awake()
        .await_window("토링이 — Chrome 필요")
        .then([](SDL_Window* window) {
            int w = 0;
            int h = 0;
            SDL_GetWindowSize(window, &w, &h);
            EXPECT_EQ(w, 480);
            EXPECT_EQ(h, 220);
            EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);
            EXPECT_STREQ(SDL_GetWindowTitle(window), "토링이 — Chrome 필요");
            return true;
        })
        .click("Chrome 다운로드")
        .click("Chrome 다운로드")
        .click("종료");
    auto ran = run(fakes, script);
    ASSERT_OK(ran);
    EXPECT_EQ(fakes.calls->opened,
        (std::vector<std::string> {
            std::string(kBrowserDownloadPage), std::string(kBrowserDownloadPage) }));
    EXPECT_TRUE(fakes.tray->title.empty()) << "no tray icon without Chrome";
    EXPECT_FALSE(fakes.calls->loop_saw_quit) << "no loop thread without Chrome";
}

TEST_F(Window, the_title_bar_close_ends_the_browser_needed_window)
{
    Fakes fakes;
    fakes.chrome = false;
    Script script;
    script.keep_awake().await_window("토링이 — Chrome 필요").request_close();
    auto ran = run(fakes, script);
    ASSERT_OK(ran);
}

TEST_F(Window, a_loop_that_dies_holding_the_status_lock_leaves_the_window_running)
{
    Fakes fakes;
    AppServices services = fakes.services();
    auto died = std::make_shared<std::atomic<bool>>(false);
    services.watch_thread_body
        = [died](runtime::SharedStatusHandle status, runtime::ControlFlagsHandle) {
              (void)status->with_locked([&](runtime::SharedStatus& s) {
                  s.update = records::UpdateManifest { .version = "9.9.9" };
                  died->store(true);
                  throw std::runtime_error("loop failed");
              });
          };
    Script script;
    script.then([died](SDL_Window*) { return died->load(); })
        .then([](SDL_Window*) { return true; })
        .then([](SDL_Window*) { return !ui::probe_window_shown("새 버전 알림"); })
        .request_close()
        .await_window("창 닫기")
        .click("완전 종료");
    auto ran = run_desktop_app(services, script.hooks());
    EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
    ASSERT_OK(ran);
}

namespace {

// Waits until the window has kept one position for a few frames (the window
// manager has framed and placed it), then hands it to `check`.
Script::Step settled_position(std::function<void(int, int)> check)
{
    struct Seen {
        int x = -1, y = -1, same = 0;
    };
    auto seen = std::make_shared<Seen>();
    return [seen, check](SDL_Window* window) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        seen->same = (x == seen->x && y == seen->y) ? seen->same + 1 : 0;
        seen->x = x;
        seen->y = y;
        if (seen->same < 10)
            return false;
        check(x, y);
        return true;
    };
}

} // namespace

TEST_F(Window, a_restored_window_keeps_its_place_over_restarts)
{
    save_geometry(200, 150, 560, 600);
    for (int run_no = 0; run_no < 3; ++run_no) {
        SCOPED_TRACE("start " + std::to_string(run_no + 1));
        Fakes fakes;
        Script script;
        script.keep_awake()
            .then(settled_position([](int x, int y) {
                EXPECT_EQ(x, 200);
                EXPECT_EQ(y, 150);
            }))
            .then(tray_event(fakes, "quit"));
        auto ran = run(fakes, script);
        ASSERT_OK(ran);
        std::string saved = test_support::read_file(state_file());
        EXPECT_NE(saved.find("x: 200, y: 150, width: 560, height: 600"), std::string::npos)
            << saved;
    }
}

TEST_F(Window, a_too_small_saved_size_is_repaired_at_the_first_frame)
{
    struct Case {
        int width, height;
        int want_width, want_height;
    };
    for (Case c :
        { Case { 370, 600, 540, 640 }, Case { 500, 410, 540, 640 }, Case { 420, 460, 420, 460 } }) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        save_geometry(300, 200, c.width, c.height);
        Fakes fakes;
        Script script;
        script.keep_awake()
            .then(settled_position([](int, int) {}))
            .then([c](SDL_Window* window) {
                int w = 0, h = 0;
                SDL_GetWindowSize(window, &w, &h);
                EXPECT_EQ(w, c.want_width);
                EXPECT_EQ(h, c.want_height);
                return true;
            })
            .then(tray_event(fakes, "quit"));
        auto ran = run(fakes, script);
        ASSERT_OK(ran);
    }
}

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

namespace {

// The widgets of the last frame whose text is wider than the room their
// frame leaves it, as "label: text > room" lines.
std::string overflowing_widgets()
{
    std::string out;
    for (const ui::ProbeFit& fit : ui::probe_fits())
        if (fit.text_width > fit.room + 0.5f)
            out += fit.label + ": " + std::to_string(fit.text_width) + " > "
                + std::to_string(fit.room) + "\n";
    return out;
}

bool probe_fit_shown(std::string_view label)
{
    for (const ui::ProbeFit& fit : ui::probe_fits())
        if (fit.label == label)
            return true;
    return false;
}

// One turn of the mouse wheel over the window's centre (down for a
// negative `clicks`).
Script::Step wheel(int clicks)
{
    return [clicks](SDL_Window* window) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_WarpMouseInWindow(window, w / 2, h / 2);
        SDL_Event event {};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = SDL_GetWindowID(window);
        event.wheel.y = clicks;
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&event);
        return true;
    };
}

} // namespace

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
        while (!flags->quit.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
    auto ran = run_desktop_app(services, script.hooks());
    ASSERT_OK(ran);
    EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
    EXPECT_EQ(overflow, "");
}

namespace {

// Saves what `window` shows now (its inner area, cut from the screen) as a
// PNG among the test's artefacts.
bool save_window_picture(SDL_Window* window, const std::string& name)
{
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    std::filesystem::create_directories(QUORVEL_ARTEFACTS);
    std::string command = "timeout 20 import -window root -crop " + std::to_string(w) + "x"
        + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) + " +repage '"
        + (std::filesystem::path(QUORVEL_ARTEFACTS) / name).string() + "'";
    return std::system(command.c_str()) == 0;
}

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
        runtime::AlertRow row;
        row.time_text = "12:00:01";
        row.kind_label = "최저가";
        row.is_price_alert = true;
        row.price_text = "1,234원";
        row.quantity_text = "10만";
        row.extra = "판매자Ⅲ";
        row.title = kMixedTitle;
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
    while (!flags->quit.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
        .request_close()
        .await_window("창 닫기")
        .click("완전 종료")
        .keep_awake();
    auto ran = run_desktop_app(services, script.hooks());
    EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
    ASSERT_OK(ran);
}

} // namespace quorvel::app
