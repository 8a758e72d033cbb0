// The real main window under a private X server with the real watch loop
// behind it, whose renders are scripted: of three watches the second's site
// refuses every poll. Its row shows the failure mark (since when, how often,
// why) and the two others none; once its site answers again the mark goes.
// The pictures are kept with the test artefacts.

#include "app/shell/run_desktop_app.hpp"
#include "app/ui/widget_probe.hpp"
#include "fake_services.hpp"
#include "records/config.hpp"
#include "runtime/fake_services.hpp"
#include "runtime/watch_loop.hpp"
#include "support/isolated_home.hpp"
#include "support/list_page.hpp"
#include "support/output_redirect.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/watch_builder.hpp"
#include "window_fixture.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel::app::shell {

using test_support::shell;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// How many pixels of `rect` in the picture are of the failure mark's reds:
// red well above green and blue (the theme's amber has green near red).
int red_pixels(const fs::path& png, const ui::ProbeRect& rect)
{
    const int x = int(rect.x0), y = int(rect.y0);
    const int w = int(rect.x1 - rect.x0), h = int(rect.y1 - rect.y0);
    std::istringstream in(shell("convert '" + png.string() + "' -crop " + std::to_string(w) + "x"
        + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y)
        + " +repage -fx '(r > 0.45 && g < 0.7 * r && b < 0.7 * r && r - g > 0.15) ? 1 : 0'"
          " -format '%[fx:round(mean * w * h)]' info: 2>/dev/null"));
    int count = -1;
    in >> count;
    return count;
}

std::string three_watches()
{
    records::WatcherConfig config;
    const char* names[] = { "첫째 감시", "둘째 감시", "셋째 감시" };
    for (int i = 0; i < 3; ++i) {
        const std::string id = fmt::format("w{}", i + 1);
        const std::string url = fmt::format("http://127.0.0.1:9/list{}?x=barotem.com", i + 1);
        config.watches.push_back(
            test_support::WatchBuilder(id, url).name(names[i]).max_price(5000));
    }
    config.poll_min_secs = 3;
    config.poll_max_secs = 3;
    return config.serialize();
}

} // namespace

TEST(WindowWatchFailure, the_failing_watchs_row_is_marked_and_the_others_are_not)
{
    test_support::IsolatedHome home;
    const fs::path cfg = home / "cfg.json";
    test_support::write_file(cfg, three_watches());

    // The loop's world: the second watch's site refuses until told otherwise;
    // its waits pass in virtual time, each slice a millisecond of real time.
    runtime_test::FakeWorld world;
    world.pages = { runtime_test::list_page({ { "1", 1000, "a" }, { "2", 1200, "b" } }) };
    std::atomic<bool> refusing { true };
    std::atomic<int> refusals { 0 };
    world.page_of = [&](std::string_view url) -> std::optional<Result<std::string>> {
        if (url.find("/list2?") == std::string_view::npos)
            return std::nullopt;
        if (!refusing.load())
            return runtime_test::list_page({ { "9", 700, "second" } });
        ++refusals;
        return Result<std::string>(fail("페이지 열기 실패: net::ERR_CONNECTION_REFUSED"));
    };
    runtime::LoopServices loop = world.services();
    loop.sleep = [virtual_sleep = loop.sleep](std::chrono::milliseconds slice) {
        virtual_sleep(slice);
        std::this_thread::sleep_for(1ms);
    };
    std::atomic<bool> loop_ended_well { false };

    test_app::Fakes fakes;
    AppServices services = fakes.services();
    services.watch_thread_body
        = [&](runtime::SharedStatusHandle status, runtime::ControlFlagsHandle flags) {
              loop_ended_well = runtime::run_watch_loop(cfg, status, flags, loop).has_value();
          };

    fs::path marked_picture, recovered_picture;
    std::vector<std::optional<ui::ProbeRect>> rows(3);
    std::vector<std::optional<ui::ProbeRect>> marked_rows;
    // Whether each line of the mark fits the row's width.
    std::vector<bool> mark_fits;
    std::optional<ui::ProbeRect> mark;
    auto row_rects = [&] {
        for (int i = 0; i < 3; ++i)
            rows[i] = ui::probe_find(fmt::format("watch row w{}", i + 1));
        return rows[0] && rows[1] && rows[2];
    };
    auto inside = [](const ui::ProbeRect& inner, const ui::ProbeRect& outer) {
        return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0
            && inner.y1 <= outer.y1;
    };

    Script script;
    script.keep_awake().frame_budget(3000);
    script
        // Ten refusals and more: the notice has been given, the mark shown.
        .then([&](SDL_Window*) {
            mark = ui::probe_find("failure");
            return refusals.load() >= 11 && mark && row_rects();
        })
        .then([&](SDL_Window* window) {
            mark = ui::probe_find("failure");
            if (!mark || !row_rects())
                return false;
            marked_picture = screenshot(window, "watch_failure_marked.png");
            marked_rows = rows;
            for (const ui::ProbeFit& fit : ui::probe_fits())
                if (fit.label == "failure" || fit.label == "failure cause")
                    mark_fits.push_back(fit.text_width <= fit.room + 0.5f);
            return true;
        })
        .then([&](SDL_Window*) {
            refusing = false;
            return true;
        })
        // The next good poll of the second watch takes the mark away.
        .then([&](SDL_Window*) { return !ui::probe_find("failure") && row_rects(); })
        .then([&](SDL_Window* window) {
            recovered_picture = screenshot(window, "watch_failure_recovered.png");
            return true;
        })
        .then([tray = fakes.tray](SDL_Window*) {
            tray->menu_events.push_back("quit");
            return true;
        });

    test_support::OutputRedirect captured_err(stderr);
    auto ran = run_desktop_app(services, script.hooks());
    const std::string err = captured_err.restore_and_read();
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
    ASSERT_TRUE(script.finished()) << "script stopped at step " << script.step() << "\n" << err;
    EXPECT_TRUE(loop_ended_well.load());

    // The mark is drawn inside the second watch's frame only.
    ASSERT_TRUE(mark.has_value());
    ASSERT_EQ(marked_rows.size(), 3u);
    EXPECT_FALSE(inside(*mark, *marked_rows[0]));
    EXPECT_TRUE(inside(*mark, *marked_rows[1]));
    EXPECT_FALSE(inside(*mark, *marked_rows[2]));
    EXPECT_EQ(mark_fits, (std::vector<bool> { true, true })) << "both lines, each inside the row";

    // What the pictures show: red text in the second row only, while it
    // failed; none anywhere once it read its list again.
    ASSERT_FALSE(marked_picture.empty());
    EXPECT_GT(red_pixels(marked_picture, *marked_rows[1]), 100) << marked_picture;
    EXPECT_EQ(red_pixels(marked_picture, *marked_rows[0]), 0) << marked_picture;
    EXPECT_EQ(red_pixels(marked_picture, *marked_rows[2]), 0) << marked_picture;
    ASSERT_FALSE(recovered_picture.empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(red_pixels(recovered_picture, *rows[i]), 0) << recovered_picture << " row " << i;

    // One notice of the blind watch for its whole streak, by its name.
    int notices = 0;
    for (const auto& [toast, sound] : world.toasts) {
        if (toast.title != "목록을 읽지 못하는 감시")
            continue;
        ++notices;
        ASSERT_TRUE(toast.body.has_value());
        EXPECT_TRUE(toast.body->starts_with("둘째 감시 · 10회 연속 실패")) << *toast.body;
    }
    EXPECT_EQ(notices, 1);
    EXPECT_NE(err.find("[watcher] 목록을 읽지 못함(둘째 감시): 10회 연속 실패"), std::string::npos)
        << err;
}

} // namespace quorvel::app::shell
