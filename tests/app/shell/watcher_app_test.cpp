// Creation of the main window's application record: tray, menu and the
// one-shot start-up state.

#include "app/shell/watcher_app.hpp"
#include "fake_services.hpp"
#include "support/output_redirect.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace quorvel::app::shell {

using test_app::Fakes;
using test_support::OutputRedirect;

namespace {

// Each test runs between the creation and destruction of its own ImGui context, so no toolkit
// state from one test reaches the next.
class WatcherAppCreate : public ::testing::Test {
protected:
    void SetUp() override { ImGui::CreateContext(); }
    void TearDown() override { ImGui::DestroyContext(); }

    std::unique_ptr<WatcherApp> create(const Fakes& fakes)
    {
        // Fresh shared status and control flags for every app, so no state passes between the apps
        // that one test creates.
        auto [status, flags] = runtime::make_shared_state();
        return WatcherApp::create(status, flags, fakes.services());
    }
};

} // namespace

TEST_F(WatcherAppCreate, builds_the_tray_menu_in_order_with_its_title)
{
    Fakes fakes;
    auto app = create(fakes);
    ASSERT_NE(app->tray_icon, nullptr);
    EXPECT_EQ(fakes.tray->title, "토링이 — 시세 등대");
    ASSERT_EQ(fakes.tray->menu.size(), 4u);
    EXPECT_EQ(fakes.tray->menu[0].text, "감시 중지");
    EXPECT_EQ(fakes.tray->menu[1].text, "열기");
    EXPECT_TRUE(fakes.tray->menu[2].separator);
    EXPECT_EQ(fakes.tray->menu[3].text, "종료");
    EXPECT_EQ(fakes.tray->menu[0].id, app->toggle_item_id);
    EXPECT_EQ(fakes.tray->menu[1].id, app->open_item_id);
    EXPECT_EQ(fakes.tray->menu[3].id, app->quit_item_id);
    EXPECT_EQ(app->toggle_item_text, "감시 중지");
}

TEST_F(WatcherAppCreate, keeps_only_an_update_notice_of_the_running_version)
{
    struct Case {
        const char* version;
        bool kept;
    };
    // Only a notice for exactly "1.6.1" is kept: "1.6.0" is another version, and "1.6.10" shows
    // that a notice whose version merely begins with "1.6.1" does not count as the running one.
    for (const Case& c :
        { Case { "1.6.1", true }, Case { "1.6.0", false }, Case { "1.6.10", false } }) {
        Fakes fakes;
        fakes.notice = AppUpdateNotice { c.version, "고친 점" };
        auto app = create(fakes);
        EXPECT_EQ(app->update_notice.has_value(), c.kept) << c.version;
    }
}

TEST_F(WatcherAppCreate, reads_first_run_and_home_prompt_state)
{
    Fakes fakes;
    fakes.first_run = true;
    fakes.home_prompt = true;
    auto app = create(fakes);
    EXPECT_TRUE(app->show_start_window);
    EXPECT_TRUE(app->show_home_prompt);
    EXPECT_FALSE(app->settings_open);
    EXPECT_FALSE(app->show_close_dialog);
}

TEST_F(WatcherAppCreate, a_tray_failure_is_one_line_and_no_tray)
{
    struct Case {
        ErrorKind kind;
        const char* line;
    };
    // Each tray error kind has its own wording, and each case is exactly one stderr line that ends
    // with the error's cause.
    const Case cases[] = {
        { ErrorKind::IconImage, "[app] 트레이 아이콘 생성 실패(무시): 원인\n" },
        { ErrorKind::Other, "[app] 트레이 생성 실패(무시): 원인\n" },
    };
    for (const Case& c : cases) {
        Fakes fakes;
        fakes.tray_error = Error(c.kind, "원인");
        OutputRedirect captured_err(stderr);
        // Creation still succeeds after the tray fails; the app just has no icon and reports no
        // tray host.
        auto app = create(fakes);
        EXPECT_EQ(captured_err.restore_and_read(), c.line);
        EXPECT_EQ(app->tray_icon, nullptr);
        EXPECT_FALSE(app->tray_host());
    }
}

TEST_F(WatcherAppCreate, snapshot_of_a_poisoned_status_is_empty)
{
    PoisonLock<runtime::SharedStatus> status;
    // with_locked returns true when the lambda runs without throwing; the values set here are what
    // the first snapshot must show.
    ASSERT_TRUE(status.with_locked([](runtime::SharedStatus& s) {
        s.status_text = "알림 1개 감시 중";
        s.running = true;
        s.sound = records::NotifySound::Mail;
    }));
    panels::StatusSnapshot live = take_snapshot(status);
    EXPECT_EQ(live.status_text, "알림 1개 감시 중");
    EXPECT_TRUE(live.running);
    EXPECT_EQ(live.sound, records::NotifySound::Mail);

    // The exception passes out of with_locked to the caller and leaves the lock poisoned, so the
    // next snapshot gets defaults rather than the values written above.
    EXPECT_THROW((void)status.with_locked(
                     [](runtime::SharedStatus&) { throw std::runtime_error("loop died"); }),
        std::runtime_error);
    panels::StatusSnapshot empty = take_snapshot(status);
    EXPECT_TRUE(empty.status_text.empty());
    EXPECT_FALSE(empty.running);
    EXPECT_EQ(empty.sound, records::NotifySound::Default);
}

} // namespace quorvel::app::shell
