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
#include "support/browser_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <sys/stat.h>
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

// A loop thread that the system refuses to start (a fake: a real start
// cannot be made to fail on demand) ends the desktop start with the system's
// message before any window opens; nothing of the loop runs.
TEST_F(Window, a_loop_thread_that_cannot_start_opens_no_window_and_returns_the_error)
{
    Fakes fakes;
    AppServices services = fakes.services();
    const std::system_error refused(
        std::make_error_code(std::errc::resource_unavailable_try_again));
    services.start_thread
        = [refused](std::function<void(std::stop_token)>) -> std::jthread { throw refused; };
    int frames = 0;
    ShellHooks hooks { [&](SDL_Window*, int) {
        // A window that opened anyway is closed at once, so the test ends.
        if (++frames == 1) {
            SDL_Event quit {};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    } };
    auto ran = run_desktop_app(services, hooks);
    EXPECT_ERROR(ran, refused.what());
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(fakes.tray->pumps, 0);
    EXPECT_FALSE(fakes.calls->loop_saw_quit);
}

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

// A FIFO in place of the window's state file: the start reads nothing from
// it and the save at the close does not wait for a reader on the window's
// only thread; the window runs and closes as without a state file, and the
// FIFO stays what it was.
TEST_F(Window, a_fifo_in_place_of_the_state_file_blocks_neither_the_start_nor_the_close)
{
    fs::create_directories(state_file().parent_path());
    ASSERT_EQ(::mkfifo(state_file().c_str(), 0600), 0);
    // A save still blocked after a minute is freed by opening the other
    // end, so the test fails instead of hanging.
    std::atomic<bool> done { false };
    bool freed = false;
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done)
            return;
        freed = true;
        // A reader that stays frees a blocked open for writing; a writer
        // that comes and goes frees a blocked read with an empty one.
        int reader = ::open(state_file().c_str(), O_RDONLY | O_NONBLOCK);
        int writer = ::open(state_file().c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (reader >= 0)
            ::close(reader);
    });
    Fakes fakes;
    Script script;
    script.then(tray_event(fakes, "quit"));
    auto ran = run(fakes, script);
    done = true;
    watchdog.join();
    ASSERT_OK(ran);
    EXPECT_FALSE(freed) << "the window blocked on the FIFO";
    EXPECT_TRUE(fs::is_fifo(state_file()));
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

namespace {

// The hover text on screen: the tooltip window of the frame last presented.
struct ShownHover {
    bool shown = false;
    ImRect rect;
    // Its text is wider than the window the toolkit gave it, which was
    // fitted to an earlier frame's text.
    bool cut = false;
};

ShownHover hover_in_presented_frame()
{
    ShownHover hover;
    for (ImGuiWindow* window : GImGui->Windows)
        if ((window->Flags & ImGuiWindowFlags_Tooltip) != 0 && window->Active && !window->Hidden) {
            hover.shown = true;
            hover.rect = window->Rect();
            float content = window->DC.CursorMaxPos.x - window->DC.CursorStartPos.x;
            float room = window->Size.x - 2.0f * window->WindowPadding.x;
            hover.cut = content > room + 1.0f;
        }
    return hover;
}

// The glyphs of the frame just presented that are a font's fallback glyph
// ("?" when the font has no U+FFFD), drawn where the font lacked a
// character: their number per font size. A text glyph is four vertices with
// the glyph's corners as texture coordinates, in the order the toolkit
// writes them.
std::map<float, int> fallback_glyphs_presented()
{
    struct Corners {
        float u0, v0, u1, v1, size;
    };
    std::vector<Corners> fallbacks;
    for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
        if (const ImFontGlyph* g = font->FallbackGlyph)
            fallbacks.push_back({ g->U0, g->V0, g->U1, g->V1, font->FontSize });
    auto at = [](const ImDrawVert& v, float u, float w) { return v.uv.x == u && v.uv.y == w; };
    std::map<float, int> found;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImVector<ImDrawVert>& v = data->CmdLists[n]->VtxBuffer;
        for (int i = 0; i + 3 < v.Size; ++i)
            for (const Corners& f : fallbacks)
                if (at(v[i], f.u0, f.v0) && at(v[i + 1], f.u1, f.v0) && at(v[i + 2], f.u1, f.v1)
                    && at(v[i + 3], f.u0, f.v1))
                    ++found[f.size];
    }
    return found;
}

// Notes each presented frame that shows a fallback glyph, as lines of
// "frame N: count at size".
struct FallbackWatch {
    int presented = 0;
    std::string faults;

    void check()
    {
        ++presented;
        for (auto [size, count] : fallback_glyphs_presented())
            faults += "frame " + std::to_string(presented) + ": " + std::to_string(count) + " at "
                + std::to_string(size) + " px\n";
    }
};

// Moves the pointer through the X server's test extension, as xdotool and
// a real mouse move it (no SDL warp), to `at` in the window's inner area.
void move_pointer(SDL_Window* window, ImVec2 at)
{
    shell("xdotool mousemove --window " + x_window_id(window) + " " + std::to_string(int(at.x))
        + " " + std::to_string(int(at.y)));
}

// A loop that reports one watch and one alert whose name and title are too
// long for the window, at the text size `size`.
AppServices services_with_long_names(const Fakes& fakes, records::FontSize size)
{
    AppServices services = fakes.services();
    auto calls = fakes.calls;
    services.watch_thread_body
        = [calls, size](runtime::SharedStatusHandle status, runtime::ControlFlagsHandle flags) {
              (void)status->with_locked([size](runtime::SharedStatus& s) {
                  runtime::WatchRow watch;
                  watch.id = "w1";
                  watch.url = "http://127.0.0.1:9/list";
                  watch.summary = "≤1050원";
                  watch.name = "아데나 만당 감시 — 리니지 서버 전체와 계정 거래까지 모두 포함하고 "
                               "매일 아침저녁으로 확인하는 아주 긴 이름의 감시";
                  s.watch_rows = { watch };
                  runtime::AlertRow row;
                  row.time_text = "12:00:01";
                  row.kind_label = "최저가";
                  row.is_price_alert = true;
                  row.price_text = "1,234원";
                  row.quantity_text = "10만";
                  row.title = "아데나 1억 급처분 합니다 — 켄라우헬 서버 안전거래만 받습니다 "
                              "빠른 거래 원하시는 분 연락 주세요";
                  row.url = "https://www.barotem.com/product/1";
                  s.recent_alerts = { row };
                  s.font_size = size;
                  s.running = true;
              });
              while (!flags->quit.load())
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              calls->loop_saw_quit = true;
          };
    return services;
}

} // namespace

// The pointer is moved by the X server's test extension, never clicked
// first: each hover text appears while the pointer rests on its widget and
// goes when the pointer moves away, also after a click elsewhere. Frames
// come at the window's own pace (no wake-up events).
TEST_F(Window, hover_texts_follow_a_pointer_moved_without_clicks)
{
    using Clock = std::chrono::steady_clock;
    // Generous for a busy machine: a motion event starts a frame at once and
    // the hover text shows in the frame after it.
    constexpr auto kDeadline = std::chrono::seconds(3);
    struct Case {
        records::FontSize size;
        const char* name;
    };
    for (Case c : { Case { records::FontSize::Small, "small" },
             Case { records::FontSize::XLarge, "xlarge" } }) {
        SCOPED_TRACE(c.name);
        Fakes fakes;
        AppServices services = services_with_long_names(fakes, c.size);
        ShownHover on_screen;
        Clock::time_point moved_at;
        ImVec2 pointer;
        std::string waits;
        // The spot the pointer rests on between widgets: the heading "최근
        // 알림", left of "지금 불러오기", which has no hover text.
        auto neutral = [] {
            auto button = ui::probe_find("지금 불러오기");
            return ImVec2(button->x0 - 25.0f, button->centre_y());
        };
        auto move_to = [&](std::function<std::optional<ImVec2>()> where) {
            return [&, where](SDL_Window* window) {
                std::optional<ImVec2> at = where();
                if (!at)
                    return false;
                pointer = *at;
                move_pointer(window, pointer);
                moved_at = Clock::now();
                return true;
            };
        };
        auto onto = [](std::string label) {
            return [label]() -> std::optional<ImVec2> {
                auto rect = ui::probe_find(label);
                if (!rect)
                    return std::nullopt;
                return ImVec2(rect->centre_x(), rect->centre_y());
            };
        };
        auto await_hover = [&](bool shown, std::string what, std::string picture = "") {
            return [&, shown, what, picture](SDL_Window* window) {
                auto waited = Clock::now() - moved_at;
                // A shown hover text lies beside the pointer.
                bool beside = on_screen.rect.Min.x <= pointer.x + 40.0f
                    && on_screen.rect.Max.x >= pointer.x - 40.0f
                    && on_screen.rect.Min.y <= pointer.y + 60.0f
                    && on_screen.rect.Max.y >= pointer.y - 60.0f;
                if (on_screen.shown == shown && (!shown || beside)) {
                    waits += what + ": "
                        + std::to_string(
                            std::chrono::duration_cast<std::chrono::milliseconds>(waited).count())
                        + " ms\n";
                    if (!picture.empty()) {
                        EXPECT_TRUE(save_window_picture(
                            window, "hover_" + picture + "_" + std::string(c.name) + ".png"));
                    }
                    return true;
                }
                if (waited < kDeadline)
                    return false;
                ADD_FAILURE() << what << ": the hover text is " << (on_screen.shown ? "" : "not ")
                              << "on screen " << kDeadline.count() << " s after the move";
                return true;
            };
        };
        Script script;
        script
            .then([](SDL_Window*) {
                return ui::probe_find("지금 불러오기") && ui::probe_find("알림 제목 0")
                    && ui::probe_find("title");
            })
            .then(move_to(onto("지금 불러오기")))
            .then(await_hover(true, "onto 지금 불러오기", "check_now"))
            .then(move_to(neutral))
            .then(await_hover(false, "away from 지금 불러오기"))
            .then(move_to(onto("알림 제목 0")))
            .then(await_hover(true, "onto the cut alert title", "alert_title"))
            .then(move_to(neutral))
            .then(await_hover(false, "away from the alert title"))
            .then(move_to(onto("title")))
            .then(await_hover(true, "onto the cut watch name", "watch_name"))
            .then(move_to(neutral))
            .then(await_hover(false, "away from the watch name"))
            .then(move_to(onto("알림 열기 0")))
            .then(await_hover(true, "onto the alert's 열기", "alert_open"))
            .then(move_to(neutral))
            .then(await_hover(false, "away from the alert's 열기"))
            // A click on the heading, then the same again.
            .then([&](SDL_Window*) {
                shell("xdotool click 1");
                return true;
            })
            .then(move_to(onto("지금 불러오기")))
            .then(await_hover(true, "onto 지금 불러오기 after a click"))
            .then(move_to(neutral))
            .then(await_hover(false, "away from 지금 불러오기 after a click"))
            .then(move_to(onto("알림 제목 0")))
            .then(await_hover(true, "onto the alert title after a click"))
            .then(move_to(neutral))
            .then(await_hover(false, "away from the alert title after a click"))
            // Out of the window: nothing is hovered any more.
            .then(move_to(onto("지금 불러오기")))
            .then(await_hover(true, "onto 지금 불러오기 once more"))
            .then([&](SDL_Window*) {
                shell("xdotool mousemove 1275 1019");
                moved_at = Clock::now();
                return true;
            })
            .then(await_hover(false, "out of the window"))
            .then(tray_event(fakes, "quit"));
        FallbackWatch fallbacks;
        std::string cut_hovers;
        ShellHooks hooks = script.hooks();
        hooks.after_present = [&](SDL_Window*) {
            on_screen = hover_in_presented_frame();
            if (on_screen.cut)
                cut_hovers += "frame " + std::to_string(fallbacks.presented + 1) + "\n";
            fallbacks.check();
        };
        auto ran = run_desktop_app(services, hooks);
        ASSERT_OK(ran);
        EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
        EXPECT_EQ(fallbacks.faults, "") << "frames that showed a character as its fallback glyph";
        EXPECT_EQ(cut_hovers, "") << "frames that showed a hover text cut by its own window";
        std::printf("[hover %s] time from the move to the screen:\n%s", c.name, waits.c_str());
    }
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

// Types `text` into the focused field, as the input method hands it over.
Script::Step type_text(std::string text)
{
    return [text](SDL_Window* window) {
        for (std::size_t at = 0; at < text.size(); at += 16) {
            SDL_Event event {};
            event.type = SDL_TEXTINPUT;
            event.text.windowID = SDL_GetWindowID(window);
            text.copy(event.text.text, 16, at);
            SDL_PushEvent(&event);
        }
        return true;
    };
}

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


namespace {

// Compiles `name` (such as "ko_KR.UTF-8") into `folder`, for LOCPATH.
bool generate_locale(const fs::path& folder, const std::string& name)
{
    fs::create_directories(folder);
    auto dot = name.find('.');
    std::string command = "localedef -i " + name.substr(0, dot) + " -f " + name.substr(dot + 1)
        + " '" + (folder / name).string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace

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


namespace {

// `piece` repeated up to `characters` characters (code points).
std::string repeated_to(std::string_view piece, std::size_t characters)
{
    std::string out;
    std::size_t count = 0;
    while (count < characters) {
        for (std::size_t i = 0; i < piece.size() && count < characters;) {
            std::size_t length = 1;
            while (i + length < piece.size()
                && (static_cast<unsigned char>(piece[i + length]) & 0xC0) == 0x80)
                ++length;
            out.append(piece.substr(i, length));
            i += length;
            ++count;
        }
    }
    return out;
}

// What the window's record says of `label`, as "label: x0 y0 x1 y1" when it
// lies outside the window's inner area of `width` × `height`.
std::string outside_window(std::string_view label, int width, int height)
{
    auto rect = ui::probe_find(label);
    if (!rect)
        return std::string(label) + ": not drawn\n";
    if (rect->x0 >= 0 && rect->y0 >= 0 && rect->x1 <= float(width) && rect->y1 <= float(height))
        return "";
    return std::string(label) + ": " + std::to_string(rect->x0) + " " + std::to_string(rect->y0)
        + " " + std::to_string(rect->x1) + " " + std::to_string(rect->y1) + "\n";
}

// Waits until the window is `width` × `height` and the record holds `label`.
Script::Step sized_with(int width, int height, std::string label)
{
    return [width, height, label](SDL_Window* window) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return w == width && h == height && ui::probe_find(label).has_value();
    };
}

// Waits until `label` has been drawn at one place for a few frames (the
// toolkit sizes a new window to its content before it places it).
Script::Step settled_rect(std::string label)
{
    struct Seen {
        std::optional<ui::ProbeRect> rect;
        int same = 0;
    };
    auto seen = std::make_shared<Seen>();
    return [label, seen](SDL_Window*) {
        auto rect = ui::probe_find(label);
        bool same = rect && seen->rect && rect->x0 == seen->rect->x0 && rect->y0 == seen->rect->y0
            && rect->x1 == seen->rect->x1 && rect->y1 == seen->rect->y1;
        seen->same = same ? seen->same + 1 : 0;
        seen->rect = rect;
        if (seen->same < 5)
            return false;
        seen->rect.reset();
        seen->same = 0;
        return true;
    };
}

// Moves the pointer onto `label`, then waits until the hover text has
// settled.
void hover_until_settled(Script& script, std::string label)
{
    script
        .then([label](SDL_Window* window) {
            auto at = ui::probe_find(label);
            if (!at)
                return false;
            SDL_WarpMouseInWindow(window, int(at->centre_x()), int(at->centre_y()));
            return true;
        })
        .then(settled_rect("hover window"));
}

// The fit recorded under `label` when its text is wider than its room.
std::string overflowing(std::string_view label)
{
    std::string out;
    for (const ui::ProbeFit& fit : ui::probe_fits())
        if (fit.label == label && fit.text_width > fit.room + 0.5f)
            out += fit.label + ": " + std::to_string(fit.text_width) + " > "
                + std::to_string(fit.room) + "\n";
    return out;
}

} // namespace

TEST_F(Window, hover_texts_of_long_titles_and_names_wrap_inside_the_window)
{
    const std::string title = repeated_to("급처 아데나 팝니다 1억당 12,500원 ", 200);
    const std::string name = repeated_to("리니지 데포로쥬 서버 아데나 ", 80);
    // A title taller than the window when wrapped: its hover text is cut.
    const std::string endless = repeated_to("끝없는 제목 ", 3000);
    struct Case {
        records::FontSize size;
        const char* picture;
    };
    for (Case c : { Case { records::FontSize::Small, "small" },
             Case { records::FontSize::XLarge, "xlarge" } }) {
        SCOPED_TRACE(c.picture);
        Fakes fakes;
        AppServices services = fakes.services();
        services.watch_thread_body
            = [&](runtime::SharedStatusHandle status, runtime::ControlFlagsHandle flags) {
                  (void)status->with_locked([&](runtime::SharedStatus& s) {
                      runtime::WatchRow watch;
                      watch.id = "w1";
                      watch.name = name;
                      watch.url = "http://127.0.0.1:9/list";
                      watch.summary = "≤1050원";
                      s.watch_rows = { watch };
                      runtime::AlertRow row;
                      row.time_text = "12:00:01";
                      row.kind_label = "신규";
                      row.price_text = "1,234원";
                      row.quantity_text = "10만";
                      row.title = title;
                      runtime::AlertRow older = row;
                      older.title = endless;
                      s.recent_alerts = { row, older };
                      s.font_size = c.size;
                      s.running = true;
                  });
                  while (!flags->quit.load())
                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
              };
        std::string outside;
        auto check_hover = [&](std::string picture) {
            return [&, picture](SDL_Window* window) {
                outside += outside_window("hover window", 400, 440);
                outside += outside_window("hover text", 400, 440);
                outside += overflowing("hover text");
                EXPECT_TRUE(save_window_picture(window, picture));
                return true;
            };
        };
        Script script;
        script.keep_awake()
            .then([](SDL_Window* window) {
                SDL_SetWindowSize(window, 400, 440);
                return true;
            })
            .then(sized_with(400, 440, "알림 제목 0"));
        hover_until_settled(script, "알림 제목 0");
        script.then(check_hover(std::string("hover_alert_title_") + c.picture + ".png"));
        hover_until_settled(script, "title");
        script.then(check_hover(std::string("hover_watch_name_") + c.picture + ".png"));
        hover_until_settled(script, "알림 제목 1");
        script.then(check_hover(std::string("hover_endless_title_") + c.picture + ".png"))
            .request_close()
            .await_window("창 닫기")
            .click("완전 종료");
        auto ran = run_desktop_app(services, script.hooks());
        EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
        ASSERT_OK(ran);
        EXPECT_EQ(outside, "");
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
            while (!flags->quit.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
            .request_close()
            .await_window("창 닫기")
            .click("완전 종료");
        auto ran = run_desktop_app(services, script.hooks());
        EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
        ASSERT_OK(ran);
        EXPECT_EQ(outside, "");
    }
}


namespace {

// The window manager's state of `window` (_NET_WM_STATE), as xprop prints it.
std::string wm_state(SDL_Window* window)
{
    return shell("xprop -id " + x_window_id(window) + " _NET_WM_STATE");
}

bool wm_maximised(SDL_Window* window)
{
    std::string state = wm_state(window);
    return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos
        && state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

// A loop that reports the text size `size` and one alert, then waits.
std::function<void(runtime::SharedStatusHandle, runtime::ControlFlagsHandle)> reporting_size(
    records::FontSize size)
{
    return [size](runtime::SharedStatusHandle status, runtime::ControlFlagsHandle flags) {
        (void)status->with_locked([size](runtime::SharedStatus& s) {
            runtime::AlertRow row;
            row.time_text = "12:00:01";
            row.kind_label = "최저가";
            row.is_price_alert = true;
            row.price_text = "1,234원";
            row.quantity_text = "10만";
            row.title = "아데나 팝니다";
            s.recent_alerts = { row };
            s.font_size = size;
            s.running = true;
        });
        while (!flags->quit.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
}

} // namespace

TEST_F(Window, a_window_closed_maximised_comes_back_maximised_and_returns_to_its_size)
{
    save_geometry(200, 150, 560, 600);
    {
        SCOPED_TRACE("maximised by the user");
        Fakes fakes;
        Script script;
        script.keep_awake()
            .then(settled_position([](int, int) {}))
            .then([](SDL_Window* window) {
                SDL_MaximizeWindow(window);
                return true;
            })
            .then(window_flag(SDL_WINDOW_MAXIMIZED, true))
            .then(wm_maximised)
            .then(tray_event(fakes, "quit"));
        auto ran = run(fakes, script);
        ASSERT_OK(ran);
        std::string saved = test_support::read_file(state_file());
        EXPECT_NE(saved.find("x: 200, y: 150, width: 560, height: 600"), std::string::npos)
            << saved;
        EXPECT_NE(saved.find("maximised: true"), std::string::npos) << saved;
    }
    struct Case {
        records::FontSize size;
        const char* picture;
        bool restore;
    };
    for (Case c : { Case { records::FontSize::Small, "maximised_small.png", false },
             Case { records::FontSize::XLarge, "maximised_xlarge.png", true } }) {
        SCOPED_TRACE(c.picture);
        Fakes fakes;
        AppServices services = fakes.services();
        services.watch_thread_body = reporting_size(c.size);
        Script script;
        script.keep_awake()
            .then(window_flag(SDL_WINDOW_MAXIMIZED, true))
            .then(wm_maximised)
            .then([](SDL_Window*) { return ui::probe_find("알림 제목 0").has_value(); })
            .then([&](SDL_Window* window) {
                int w = 0, h = 0;
                SDL_GetWindowSize(window, &w, &h);
                EXPECT_GT(w, 1000);
                EXPECT_GT(h, 800);
                EXPECT_TRUE(save_window_picture(window, c.picture));
                return true;
            });
        if (c.restore) {
            // The window manager's restore returns to the saved size and place.
            script
                .then([](SDL_Window* window) {
                    SDL_RestoreWindow(window);
                    return true;
                })
                .then(window_flag(SDL_WINDOW_MAXIMIZED, false))
                .then([](SDL_Window* window) {
                    int w = 0, h = 0;
                    SDL_GetWindowSize(window, &w, &h);
                    return w == 560 && h == 600;
                })
                .then(settled_position([](int x, int y) {
                    EXPECT_EQ(x, 200);
                    EXPECT_EQ(y, 150);
                }))
                .then([](SDL_Window* window) { return !wm_maximised(window); });
        }
        script.request_close().await_window("창 닫기").click("완전 종료");
        auto ran = run_desktop_app(services, script.hooks());
        EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
        ASSERT_OK(ran);
        std::string saved = test_support::read_file(state_file());
        EXPECT_NE(saved.find("x: 200, y: 150, width: 560, height: 600"), std::string::npos)
            << saved;
        EXPECT_NE(saved.find(c.restore ? "maximised: false" : "maximised: true"), std::string::npos)
            << saved;
    }
}


TEST_F(Window, the_first_frame_repair_puts_the_windows_frame_at_120_120)
{
    struct Case {
        records::FontSize size;
        const char* picture;
    };
    for (Case c : { Case { records::FontSize::Small, "first_frame_repair_small.png" },
             Case { records::FontSize::XLarge, "first_frame_repair_xlarge.png" } }) {
        SCOPED_TRACE(c.picture);
        save_geometry(300, 200, 370, 600);
        Fakes fakes;
        AppServices services = fakes.services();
        services.watch_thread_body = reporting_size(c.size);
        Script script;
        script.keep_awake()
            .then([](SDL_Window* window) {
                int w = 0, h = 0;
                SDL_GetWindowSize(window, &w, &h);
                return w == 540 && h == 640;
            })
            .then(settled_position([](int, int) {}))
            .then([&](SDL_Window* window) {
                int top = 0, left = 0;
                SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr);
                EXPECT_GT(top, 0) << "the window manager framed the window";
                int x = 0, y = 0;
                SDL_GetWindowPosition(window, &x, &y);
                EXPECT_EQ(x - left, 120);
                EXPECT_EQ(y - top, 120);
                // The whole screen, so the frame's place shows.
                fs::create_directories(QUORVEL_ARTEFACTS);
                EXPECT_EQ(std::system(("timeout 20 import -window root '"
                              + (fs::path(QUORVEL_ARTEFACTS) / c.picture).string() + "'")
                                          .c_str()),
                    0);
                return true;
            })
            .request_close()
            .await_window("창 닫기")
            .click("완전 종료");
        auto ran = run_desktop_app(services, script.hooks());
        EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
        ASSERT_OK(ran);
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
            .request_close()
            .await_window("창 닫기")
            .click("완전 종료");
        auto ran = run_desktop_app(services, script.hooks());
        EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
        ASSERT_OK(ran);
        ASSERT_TRUE(heading && mark && close);
        EXPECT_GT(*heading, 0);
        std::printf("[baseline] 설정 %d, 열림 %d, 닫기 %d\n", *heading, *mark, *close);
        EXPECT_NEAR(*mark, *heading, 1);
        EXPECT_NEAR(*close, *heading, 1);
    }
}

} // namespace quorvel::app
