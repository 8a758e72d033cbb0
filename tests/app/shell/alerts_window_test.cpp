// The recent-alert list in the real window under a private X server: a
// long extra text is cut with "…" in its own column, at the default and at
// the largest text size, and pushes neither the title onto a line of its
// own nor any column past the window's edge.

#include "app/shell/run_desktop_app.hpp"
#include "fake_services.hpp"
#include "support/expect_error.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "window_script.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace quorvel::app::shell {

using test_app::Fakes;

namespace {

class AlertsWindow : public ::testing::Test {
protected:
    test_support::TempDir home;
    test_support::ScopedEnv config_env { "XDG_CONFIG_HOME", (home / "config").string() };
};

// A loop that reports two alerts, the newer with a long extra text, at the
// text size `size`.
AppServices services_with_long_extra(const Fakes& fakes, records::FontSize size)
{
    AppServices services = fakes.services();
    services.watch_thread_body = [size](runtime::SharedStatusHandle status,
                                     runtime::ControlFlagsHandle flags) {
        (void)status->with_locked([size](runtime::SharedStatus& s) {
            runtime::AlertRow row = price_alert_row("아데나 1억 급처분 합니다 — 켄라우헬 서버");
            row.extra = "즉시거래 가능 · 안전거래 · 켄라우헬 서버 전용 · 판매자 접속중 · "
                        "직거래 불가";
            row.url = "https://www.barotem.com/product/1";
            runtime::AlertRow older = row;
            older.extra.reset();
            older.kind_label = "신규";
            older.is_price_alert = false;
            older.title = "데포로쥬 아데나 팝니다";
            s.recent_alerts = { row, older };
            s.font_size = size;
            s.running = true;
        });
        wait_for_quit(flags);
    };
    return services;
}

std::string describe(const char* label, const std::optional<ui::ProbeRect>& rect)
{
    if (!rect)
        return std::string(label) + " not drawn";
    return std::string(label) + " " + std::to_string(int(rect->x0)) + ","
        + std::to_string(int(rect->y0)) + ".." + std::to_string(int(rect->x1)) + ","
        + std::to_string(int(rect->y1));
}

} // namespace

TEST_F(AlertsWindow, a_long_extra_is_cut_with_an_ellipsis_and_the_columns_stay)
{
    struct Case {
        records::FontSize size;
        const char* picture;
        // The title beside the other cells (else on its own line below them).
        bool title_beside;
    };
    for (Case c : { Case { records::FontSize::Normal, "alerts_long_extra_default.png", true },
             Case { records::FontSize::XLarge, "alerts_long_extra_largest.png", false } }) {
        SCOPED_TRACE(c.picture);
        Fakes fakes;
        std::string faults;
        int width = 0;
        Script script;
        script.keep_awake();
        script.then([](SDL_Window*) { return ui::probe_find("알림 기타 1").has_value(); })
            .frames(5)
            .then([&](SDL_Window* window) {
                SDL_GetWindowSize(window, &width, nullptr);
                auto open = ui::probe_find("알림 열기 0");
                auto extra = ui::probe_find("알림 기타 0");
                auto title = ui::probe_find("알림 제목 0");
                auto older_extra = ui::probe_find("알림 기타 1");
                auto older_title = ui::probe_find("알림 제목 1");
                std::string where = describe("open", open) + "; " + describe("extra", extra) + "; "
                    + describe("title", title) + "; " + describe("older extra", older_extra) + "; "
                    + describe("older title", older_title) + "\n";
                if (!open || !extra || !title || !older_extra || !older_title) {
                    faults += where;
                    return true;
                }
                // The long extra was cut to its column, and the column is the
                // same for both rows.
                faults += overflowing("알림 기타 0");
                if (extra->x1 > float(width) || title->x1 > float(width) + 0.5f)
                    faults += "past the window's edge: " + where;
                if (int(extra->x0) != int(older_extra->x0))
                    faults += "the extra column moved between rows: " + where;
                bool beside = title->y0 < extra->y1 && title->x0 >= extra->x1;
                if (beside != c.title_beside)
                    faults += std::string("the title is ") + (beside ? "beside" : "below")
                        + " the cells: " + where;
                screenshot(window, c.picture);
                return true;
            })
            .then([tray = fakes.tray](SDL_Window*) {
                tray->menu_events.push_back("quit");
                return true;
            });
        auto ran = run_desktop_app(services_with_long_extra(fakes, c.size), script.hooks());
        ASSERT_OK(ran);
        EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
        EXPECT_EQ(faults, "");
    }
}

} // namespace quorvel::app::shell
