// The main window's close, its dialog and the tray; the first-run, update
// and browser-needed windows; a loop that fails.

#include "window_fixture.hpp"

namespace quorvel::app::shell {

// A loop thread that the system refuses to start (a fake: a real start
// cannot be made to fail on demand) ends the desktop start with the system's
// message before any window opens; nothing of the loop runs.
TEST_F(Window, a_loop_thread_that_cannot_start_opens_no_window_and_returns_the_error)
{
    Fakes fakes;
    AppServices services = fakes.services();
    const std::system_error refused(
        std::make_error_code(std::errc::resource_unavailable_try_again));
    // The fake start_thread throws instead of starting a thread; run_desktop_app must hand that
    // error back instead of opening a window.
    services.start_thread
        = [refused](std::function<void(std::stop_token)>) -> std::jthread { throw refused; };
    int frames = 0;
    // Counts frames; if a frame runs anyway, the first one pushes SDL_QUIT so the test cannot
    // hang, and the count then exposes it.
    ShellHooks hooks { [&](SDL_Window*, int) {
        // A window that opened anyway is closed at once, so the test ends.
        if (++frames == 1) {
            SDL_Event quit {};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    } };
    auto ran = run_desktop_app(services, hooks);
    // The returned error carries the system_error's own text; the zero frame and tray pump counts
    // show that the start stopped before any window or tray work.
    EXPECT_ERROR(ran, refused.what());
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(fakes.tray->pumps, 0);
    EXPECT_FALSE(fakes.calls->loop_saw_quit);
}

TEST_F(Window, close_request_shows_the_close_dialog_until_a_real_exit)
{
    Fakes fakes;
    Script script;
    // The dialog is absent at first, appears on the first close request, stays through a second
    // one, goes away on 취소, and the run then ends through the tray's quit item.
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
    // loop_saw_quit is set by the fake loop body only after it sees the quit flag, so it is true
    // only if shutdown reached the loop thread.
    EXPECT_TRUE(fakes.calls->loop_saw_quit) << "the loop thread saw the quit flag and was joined";
}

TEST_F(Window, full_exit_from_the_close_dialog_ends_the_run)
{
    Fakes fakes;
    Script script;
    script.quit_through_close_dialog();
    auto ran = run(fakes, script);
    ASSERT_OK(ran);
    EXPECT_TRUE(fakes.calls->loop_saw_quit);
}

TEST_F(Window, move_to_tray_hides_with_a_tray_host_and_minimises_without_one)
{
    // Both tray-host cases use fresh fakes; with a host, the window is hidden, without one it is
    // minimised, and the tray's open item must clear both flags without bringing the dialog back.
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
    // The start window has to be the only window in the record before 나중에 is pressed, and the
    // homepage prompt appears only after it closes.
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
    // 나중에 marks the first run once and makes no shortcut; 닫기 records no dismissal, so the prompt
    // comes back on the next run.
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
    // This loop body writes a 1.7.0 release into the shared status as soon as it starts, then only
    // waits for quit.
    services.watch_thread_body
        = [calls](runtime::SharedStatusHandle status, runtime::ControlFlagsHandle flags) {
              EXPECT_TRUE(status->with_locked([](runtime::SharedStatus& s) {
                  s.update = records::UpdateManifest { .version = "1.7.0", .notes = "새 기능" };
              }));
              wait_for_quit(flags);
              calls->loop_saw_quit = true;
          };
    Script script;
    // The 업데이트 완료 notice for 1.6.1 shows first, and 새 버전 알림 must stay hidden until 확인 dismisses
    // it.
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
    auto ran = run(services, script);
    ASSERT_OK(ran);
    // 지금 업데이트 writes one notice carrying the release's version and notes, and applies that version
    // once.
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
    // Each toggle click renames the tray's toggle item to the header button's new label, in click
    // order.
    EXPECT_EQ(fakes.tray->text_changes,
        (std::vector<Change> { { "toggle", "감시 시작" }, { "toggle", "감시 중지" } }));
    // 홈페이지 opens the maker site's /watch page and 포롱이 its /macro page, in that order.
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
            // The browser-needed window is a fixed 480 × 220 and cannot be resized.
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
    // Without Chrome, neither the tray nor the loop thread is ever set up.
    EXPECT_TRUE(fakes.tray->title.empty()) << "no tray icon without Chrome";
    EXPECT_FALSE(fakes.calls->loop_saw_quit) << "no loop thread without Chrome";
}

TEST_F(Window, the_title_bar_close_ends_the_browser_needed_window)
{
    Fakes fakes;
    fakes.chrome = false;
    Script script;
    // Here a title-bar close ends the run at once, with no close dialog in between.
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
    // Waits until the loop has thrown, lets one more frame pass, then checks that the 9.9.9 update
    // written before the throw never shows its window, because a poisoned status reads as an empty
    // snapshot.
    script.then([died](SDL_Window*) { return died->load(); })
        .then([](SDL_Window*) { return true; })
        .then([](SDL_Window*) { return !ui::probe_window_shown("새 버전 알림"); })
        .quit_through_close_dialog();
    auto ran = run(services, script);
    ASSERT_OK(ran);
}

} // namespace quorvel::app::shell
