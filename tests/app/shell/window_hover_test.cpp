// Hover texts: they follow a pointer moved without clicks and wrap inside
// the window.

#include "window_fixture.hpp"

namespace quorvel::app::shell {

namespace {

// A loop that reports one watch and one alert whose name and title are too
// long for the window, at the text size `size`.
AppServices services_with_long_names(const Fakes& fakes, records::FontSize size)
{
    // Starts from the fakes' services and replaces only the loop body, so every other service
    // stays as the fixture sets it up.
    AppServices services = fakes.services();
    // The lambda keeps its own copy of the calls handle, because it runs on the loop's thread
    // after this function has returned and cannot refer to the parameter `fakes` then.
    auto calls = fakes.calls;
    services.watch_thread_body
        = [calls, size](runtime::SharedStatusHandle status, runtime::ControlFlagsHandle flags) {
              (void)status->with_locked([size](runtime::SharedStatus& s) {
                  // All rows, the text size and the running flag are written inside one locked
                  // section, so no frame can show the watch without the alert or the rows at the
                  // old text size.
                  runtime::WatchRow watch;
                  watch.id = "w1";
                  watch.url = "http://127.0.0.1:9/list";
                  watch.summary = "≤1050원";
                  watch.name = "아데나 만당 감시 — 리니지 서버 전체와 계정 거래까지 모두 포함하고 "
                               "매일 아침저녁으로 확인하는 아주 긴 이름의 감시";
                  s.watch_rows = { watch };
                  runtime::AlertRow row = price_alert_row(
                      "아데나 1억 급처분 합니다 — 켄라우헬 서버 안전거래만 받습니다 "
                      "빠른 거래 원하시는 분 연락 주세요");
                  row.url = "https://www.barotem.com/product/1";
                  s.recent_alerts = { row };
                  // The text size travels with the rows, so the first frame that shows the long
                  // name and title already uses the size under test.
                  s.font_size = size;
                  s.running = true;
              });
              // The rows stay as set until the window asks the loop to quit; the flag set
              // afterwards records that the quit reached the loop.
              wait_for_quit(flags);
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
    // Each case runs the whole script at one text size; the name tags failures through
    // SCOPED_TRACE and ends the names of the saved pictures.
    struct Case {
        records::FontSize size;
        const char* name;
    };
    // Each text size gets its own fakes, services and script, so nothing from the Small run
    // carries into the XLarge run.
    for (Case c : { Case { records::FontSize::Small, "small" },
             Case { records::FontSize::XLarge, "xlarge" } }) {
        SCOPED_TRACE(c.name);
        Fakes fakes;
        AppServices services = services_with_long_names(fakes, c.size);
        // Rewritten by after_present after every frame and read by the next await_hover step, so a
        // step always judges the most recently presented frame.
        ShownHover on_screen;
        // Set by every move; the reported wait and the three-second deadline both count from it.
        Clock::time_point moved_at;
        ImVec2 pointer;
        std::string waits;
        // The spot the pointer rests on between widgets: the heading "최근
        // 알림", left of "지금 불러오기", which has no hover text.
        auto neutral = [] {
            // The button is looked up again at each move, so the spot follows it wherever this
            // text size puts it: 25 pixels left of its left edge, at its vertical centre.
            auto button = ui::probe_find("지금 불러오기");
            return ImVec2(button->x0 - 25.0f, button->centre_y());
        };
        // Wraps a place function into a step that moves the real pointer once and stamps the time,
        // or keeps waiting while the place cannot be found yet.
        auto move_to = [&](std::function<std::optional<ImVec2>()> where) {
            return [&, where](SDL_Window* window) {
                std::optional<ImVec2> at = where();
                // A label absent from the last frame's widget record keeps the step waiting, so
                // the pointer is never sent to a stale or guessed place.
                if (!at)
                    return false;
                // Remembered so the following await_hover can check that the shown hover text lies
                // beside this point.
                pointer = *at;
                move_pointer(window, pointer);
                moved_at = Clock::now();
                return true;
            };
        };
        // Gives the centre of the labelled widget's rectangle from the last frame, or nothing
        // while the label is not recorded.
        auto onto = [](std::string label) {
            return [label]() -> std::optional<ImVec2> {
                auto rect = ui::probe_find(label);
                if (!rect)
                    return std::nullopt;
                return ImVec2(rect->centre_x(), rect->centre_y());
            };
        };
        // Builds a step that waits until the hover state matches `shown`, records how long that
        // took in `waits`, and saves the named picture at that moment.
        auto await_hover = [&](bool shown, std::string what, std::string picture = "") {
            return [&, shown, what, picture](SDL_Window* window) {
                auto waited = Clock::now() - moved_at;
                // A shown hover text lies beside the pointer.
                bool beside = on_screen.rect.Min.x <= pointer.x + 40.0f
                    && on_screen.rect.Max.x >= pointer.x - 40.0f
                    && on_screen.rect.Min.y <= pointer.y + 60.0f
                    && on_screen.rect.Max.y >= pointer.y - 60.0f;
                // A hidden text needs no place check; a shown one counts only beside the pointer,
                // so a text still shown at an earlier widget does not pass. With the pointer at
                // (100, 200), a text passes if its Min.x is at most 140, its Max.x at least 60,
                // its Min.y at most 260 and its Max.y at least 140.
                if (on_screen.shown == shown && (!shown || beside)) {
                    waits += what + ": "
                        + std::to_string(
                            std::chrono::duration_cast<std::chrono::milliseconds>(waited).count())
                        + " ms\n";
                    // Only the first round of moves names pictures; the rounds after the click and
                    // out of the window check the hover state alone.
                    if (!picture.empty()) {
                        EXPECT_TRUE(save_window_picture(
                            window, "hover_" + picture + "_" + std::string(c.name) + ".png"));
                    }
                    return true;
                }
                // Within the deadline the step keeps waiting; after it the failure is recorded and
                // the step still returns true, so the remaining steps are checked instead of the
                // script stalling until its frame budget runs out.
                if (waited < kDeadline)
                    return false;
                ADD_FAILURE() << what << ": the hover text is " << (on_screen.shown ? "" : "not ")
                              << "on screen " << kDeadline.count() << " s after the move";
                return true;
            };
        };
        // No keep_awake here: frames come only at the window's own pace, which is the condition
        // under test.
        Script script;
        script
            .then([](SDL_Window*) {
                // Waits until all three targets are in the widget record, so the first moves find
                // them.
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
                // Clicks wherever the pointer rests, which after the previous step is the neutral
                // spot on the heading.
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
                // Absolute screen coordinates, not window ones; because move_to is not used, the
                // move time is stamped by hand so the next wait counts from here.
                shell("xdotool mousemove 1275 1019");
                moved_at = Clock::now();
                return true;
            })
            .then(await_hover(false, "out of the window"))
            .then(tray_event(fakes, "quit"));
        FallbackWatch fallbacks;
        std::string cut_hovers;
        ShellHooks hooks = script.hooks();
        // Runs after each presented frame: it captures the hover state that the next step reads
        // and collects every frame whose hover text was cut.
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
        // Printed rather than checked, so slow machines show their wait times without failing.
        std::printf("[hover %s] time from the move to the screen:\n%s", c.name, waits.c_str());
    }
}

TEST_F(Window, hover_texts_of_long_titles_and_names_wrap_inside_the_window)
{
    // Long enough that the hover texts must wrap over several lines inside a 400 × 440 window.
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
                      // The older row copies every field of the first row and changes only its
                      // title, so the two hovered alert titles differ only in length.
                      runtime::AlertRow older = row;
                      older.title = endless;
                      s.recent_alerts = { row, older };
                      s.font_size = c.size;
                      s.running = true;
                  });
                  wait_for_quit(flags);
              };
        // Collects the findings of all three hovers; it stays empty only if every hover window and
        // text stayed inside 400 × 440 and no line overflowed its room.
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
        // keep_awake keeps frames coming while the pointer rests, so hover_until_settled can wait
        // across frames without any input.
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
        // Ends through the close dialog, so the run returns normally and `outside` holds findings
        // from all three hovers.
        script.then(check_hover(std::string("hover_endless_title_") + c.picture + ".png"))
            .quit_through_close_dialog();
        auto ran = run(services, script);
        ASSERT_OK(ran);
        EXPECT_EQ(outside, "");
    }
}

} // namespace quorvel::app::shell
