// The real main window under a private X server: a watch row's "삭제" on a
// cfg.json the watch loop reads, an unknown value 600 levels deep included,
// and what the row then shows where the button was pressed. The pointer is
// moved onto the button found by its label and pressed, as a user does.

#include "app/form_model/config_document.hpp"
#include "app/shell/run_desktop_app.hpp"
#include "app/ui/widget_probe.hpp"
#include "fake_services.hpp"
#include "support/expect_error.hpp"
#include "support/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "window_script.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel::app::shell {

using nlohmann::json;
using test_app::Fakes;
using test_support::shell;
namespace fs = std::filesystem;

namespace {

std::string nested(int levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

// Whether the row's note `text` was drawn inside the window.
bool note_shown(SDL_Window* window, const std::string& text)
{
    auto rect = ui::probe_find("행 결과: " + text);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return rect && rect->x0 >= 0 && rect->y0 >= 0 && rect->x1 <= float(w) && rect->y1 <= float(h);
}

} // namespace

// "삭제" on a file with a value nested deeper than any record reads: the
// watch goes, the value stays as it was, and the row says so. A file that
// then cannot be read is an edit that cannot be made: the row shows the
// error, with the settings closed, and the file is left as it is.
TEST(RowEditWindow, delete_keeps_deep_unknown_values_and_shows_its_outcome_in_the_row)
{
    test_support::TempDir home;
    test_support::ScopedEnv config_env { "XDG_CONFIG_HOME", (home / "config").string() };
    const fs::path cfg = home / "cfg.json";
    const std::string url = "https://www.barotem.com/product/lists/1";
    test_support::write_file(cfg,
        "{\"watches\": [{\"id\": \"w1\", \"url\": \"" + url + "\"}], \"junk\": " + nested(600)
            + ", \"sound\": \"default\"}");

    Fakes fakes;
    AppServices services = fakes.services();
    services.watch_thread_body
        = [cfg, url](runtime::SharedStatusHandle status, runtime::ControlFlagsHandle flags) {
              EXPECT_TRUE(status->with_locked([&](runtime::SharedStatus& s) {
                  s.running = true;
                  s.status_text = "감시 중";
                  s.config_path_text = cfg.string();
                  s.watch_rows.push_back(
                      runtime::WatchRow { "w1", url, "≤1000원", std::string("아데나 감시") });
              }));
              wait_for_quit(flags);
          };

    const std::string broken = "{\"watches\": [{\"id\": \"w1\", \"url\": ";
    std::string parse_error;
    std::string after_delete;
    Script script;
    script.keep_awake();
    script.then([](SDL_Window*) { return ui::probe_find("삭제").has_value(); })
        .click("삭제")
        .then([](SDL_Window* window) { return note_shown(window, "감시를 삭제했습니다."); })
        .then([&](SDL_Window* window) {
            screenshot(window, "row_delete_done.png");
            after_delete = test_support::read_file(cfg);
            // The row stays until the loop reports the file again; the file
            // now cannot be read.
            test_support::write_file(cfg, broken);
            auto read = form_model::read_config_value(cfg.string());
            parse_error = read ? std::string() : read.error().message();
            return true;
        })
        .click("삭제")
        .then([&](SDL_Window* window) { return note_shown(window, parse_error); })
        .then([&](SDL_Window* window) {
            screenshot(window, "row_delete_failed.png");
            fakes.tray->menu_events.push_back("quit");
            return true;
        });
    auto ran = run_desktop_app(services, script.hooks());
    ASSERT_OK(ran);
    EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();

    // The watch is gone, every other value kept, the deep one whole.
    json written = json::parse(after_delete);
    EXPECT_EQ(written["watches"], json::array());
    EXPECT_EQ(written["junk"], json::parse(nested(600)));
    EXPECT_EQ(written["sound"], "default");
    EXPECT_TRUE(parse_error.starts_with("설정 파싱 실패: JSON 구문 오류(바이트 ")) << parse_error;
    EXPECT_EQ(test_support::read_file(cfg), broken);
}

} // namespace quorvel::app::shell
