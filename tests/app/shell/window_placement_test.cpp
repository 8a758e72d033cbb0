// Where the window opens and what size it keeps: its saved place and size
// over restarts, their repair, a state file that is no file, and a window
// closed maximised.

#include "window_fixture.hpp"

namespace quorvel::app::shell {

TEST_F(Window, a_restored_window_keeps_its_place_over_restarts)
{
    // Seeds the state file with place 200, 150 and size 560 × 600 before the first start.
    save_geometry(200, 150, 560, 600);
    // Each start reads what the previous close wrote, so a place that drifts by a few pixels per
    // run would add up and show by the third start.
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
        // The close must write the same place and size back, or the next start would read a
        // different one.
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
    // mkfifo does not create missing directories, so the state file's directory is made first.
    fs::create_directories(state_file().parent_path());
    ASSERT_EQ(::mkfifo(state_file().c_str(), 0600), 0);
    // A save still blocked after a minute is freed by opening the other
    // end, so the test fails instead of hanging.
    std::atomic<bool> done { false };
    // Written only by the watchdog and read only after join, so no lock is needed.
    bool freed = false;
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // Polls every 50 ms for up to a minute and leaves early as soon as the run has ended.
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done)
            return;
        freed = true;
        // A reader that stays frees a blocked open for writing; a writer
        // that comes and goes frees a blocked read with an empty one.
        int reader = ::open(state_file().c_str(), O_RDONLY | O_NONBLOCK);
        // Opened after the reader: a non-blocking open for writing on a FIFO fails when no reader
        // exists, and the reader opened just before ensures there is one.
        int writer = ::open(state_file().c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        // The reader is held until the run ends, so a writer already freed by it still has a
        // reader while it writes.
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (reader >= 0)
            ::close(reader);
    });
    Fakes fakes;
    Script script;
    script.then(tray_event(fakes, "quit"));
    auto ran = run(fakes, script);
    // Set before join so the watchdog's waiting loops end and join returns.
    done = true;
    watchdog.join();
    ASSERT_OK(ran);
    EXPECT_FALSE(freed) << "the window blocked on the FIFO";
    // The window must not have replaced the FIFO with a regular file at the close.
    EXPECT_TRUE(fs::is_fifo(state_file()));
}

TEST_F(Window, a_too_small_saved_size_is_repaired_at_the_first_frame)
{
    struct Case {
        int width, height;
        int want_width, want_height;
    };
    // A width of 370 or a height of 410 is each repaired to 540 × 640 on both sides, even the side
    // that was not small; 420 × 460 is kept as saved.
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

namespace {

// The window manager's state of `window` (_NET_WM_STATE), as xprop prints it.
std::string wm_state(SDL_Window* window)
{
    return shell("xprop -id " + x_window_id(window) + " _NET_WM_STATE");
}

// Both the vertical and the horizontal state must be present; a window maximised along one axis
// alone does not count.
bool wm_maximised(SDL_Window* window)
{
    std::string state = wm_state(window);
    return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos
        && state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

} // namespace

TEST_F(Window, a_window_closed_maximised_comes_back_maximised_and_returns_to_its_size)
{
    // The unmaximised place and size that every run in this test must keep writing back.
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
        // The saved place and size stay the unmaximised ones, while the maximised flag is saved
        // beside them.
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
        // Both cases start from the file written by the first run, so they open maximised without
        // any step maximising them.
        services.watch_thread_body = reporting_size(c.size);
        Script script;
        script.keep_awake()
            .then(window_flag(SDL_WINDOW_MAXIMIZED, true))
            .then(wm_maximised)
            .then([](SDL_Window*) { return ui::probe_find("알림 제목 0").has_value(); })
            .then([&](SDL_Window* window) {
                int w = 0, h = 0;
                SDL_GetWindowSize(window, &w, &h);
                // Far above the saved 560 × 600, which shows that the maximised size is in effect
                // and not the saved one.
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
                    // The restore must bring back exactly the saved 560 × 600, not a size derived
                    // from the maximised one.
                    return w == 560 && h == 600;
                })
                .then(settled_position([](int x, int y) {
                    EXPECT_EQ(x, 200);
                    EXPECT_EQ(y, 150);
                }))
                .then([](SDL_Window* window) { return !wm_maximised(window); });
        }
        script.quit_through_close_dialog();
        auto ran = run(services, script);
        ASSERT_OK(ran);
        std::string saved = test_support::read_file(state_file());
        EXPECT_NE(saved.find("x: 200, y: 150, width: 560, height: 600"), std::string::npos)
            << saved;
        // Only the restored case may save false; the other closes while still maximised.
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
        // A saved width of 370 is too small, so the first frame's repair applies and brings the
        // window to 540 × 640.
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
                // The top and left frame sizes; subtracting them turns the inner area's position
                // into the frame's outer corner.
                SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr);
                EXPECT_GT(top, 0) << "the window manager framed the window";
                int x = 0, y = 0;
                SDL_GetWindowPosition(window, &x, &y);
                // With a left frame of 4 and a top frame of 30, the inner area must sit at (124,
                // 150) for the frame to start at 120, 120.
                EXPECT_EQ(x - left, 120);
                EXPECT_EQ(y - top, 120);
                // The whole screen, so the frame's place shows.
                fs::create_directories(QUORVEL_ARTEFACTS);
                // Captures the whole root window so the frame's place on screen shows; the timeout
                // bounds a hung capture at 20 seconds, and a zero exit status means the picture
                // was written.
                EXPECT_EQ(std::system(("timeout 20 import -window root '"
                              + (fs::path(QUORVEL_ARTEFACTS) / c.picture).string() + "'")
                                          .c_str()),
                    0);
                return true;
            })
            .quit_through_close_dialog();
        auto ran = run(services, script);
        ASSERT_OK(ran);
    }
}

} // namespace quorvel::app::shell
