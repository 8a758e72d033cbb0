/*
 * Gives the window tests an AppServices whose calls touch nothing outside the process. Fakes holds
 * the test's choices, and services() turns them into lambdas. Those lambdas share one Calls record
 * and one FakeTrayState with the test through shared_ptr, so the test can read what was asked
 * after the run and can queue tray events while it goes on. Plain flags and errors are copied into
 * the lambdas when services() is called, so changing them afterwards has no effect on services
 * already built.
 */
#pragma once
// Services for the window tests: every call is recorded, nothing leaves the
// process, and the tray is an in-memory one whose events the test queues.

#include "app/shell/app_services.hpp"

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {

namespace test_app {

// The tray state seen by both the test and FakeTray: the event queues are read front first, host
// is what host_connected reports, and pumps counts pump calls.
struct FakeTrayState {
    std::deque<std::string> menu_events;
    std::deque<platform::TrayIconEvent> icon_events;
    std::vector<std::pair<std::string, std::string>> text_changes;
    std::vector<platform::TrayMenuEntry> menu;
    std::string title;
    bool host = true;
    int pumps = 0;
};

class FakeTray final : public platform::TrayPort {
public:
    explicit FakeTray(std::shared_ptr<FakeTrayState> state)
        : state_(std::move(state))
    { }
    void pump() override { ++state_->pumps; }
    // Hands out the oldest queued id and removes it. An empty queue gives nullopt, which ends a
    // caller's drain loop.
    std::optional<std::string> next_menu_event() override
    {
        if (state_->menu_events.empty())
            return std::nullopt;
        auto id = state_->menu_events.front();
        state_->menu_events.pop_front();
        return id;
    }
    std::optional<platform::TrayIconEvent> next_icon_event() override
    {
        if (state_->icon_events.empty())
            return std::nullopt;
        auto event = state_->icon_events.front();
        state_->icon_events.pop_front();
        return event;
    }
    void set_item_text(std::string_view id, std::string_view text) override
    {
        // Each call is appended in order, and repeated ids are kept.
        state_->text_changes.emplace_back(id, text);
    }
    bool host_connected() const override { return state_->host; }

private:
    std::shared_ptr<FakeTrayState> state_;
};

/// What the application asked of its collaborators.
struct Calls {
    std::vector<std::string> opened;
    int shortcuts = 0;
    int first_run_marks = 0;
    int home_dismissals = 0;
    std::vector<app::shell::AppUpdateNotice> notices_written;
    std::vector<std::string> updates_applied;
    bool loop_saw_quit = false;
};

struct Fakes {
    // Shared, so the lambdas from services() and the test write to and read the same record even
    // if Fakes is copied.
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    std::shared_ptr<FakeTrayState> tray = std::make_shared<FakeTrayState>();
    bool first_run = false;
    bool home_prompt = false;
    bool chrome = true;
    std::optional<app::shell::AppUpdateNotice> notice;
    std::optional<std::string> shortcut_error;
    // Set by default, so apply_update records the version and then fails unless the test resets
    // this to nullopt.
    std::optional<std::string> update_error = std::string("연결 실패");
    /// nullopt: the tray is made; otherwise it fails with this error.
    std::optional<Error> tray_error;

    app::shell::AppServices services() const
    {
        app::shell::AppServices s;
        // The shared_ptrs are copied into locals so that no lambda captures this, and the services
        // stay valid after the Fakes is gone.
        auto calls = this->calls;
        auto tray = this->tray;
        // Checks the quit flag every 20 ms. loop_saw_quit becomes true only once the flag is seen
        // set.
        s.watch_thread_body
            = [calls](runtime::SharedStatusHandle, runtime::ControlFlagsHandle flags) {
                  while (!flags->quit.load())
                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  calls->loop_saw_quit = true;
              };
        s.open_url = [calls](std::string_view url) { calls->opened.emplace_back(url); };
        s.create_desktop_shortcut = [calls, error = shortcut_error]() -> Result<void> {
            ++calls->shortcuts;
            if (error)
                return fail(*error);
            return {};
        };
        s.autostart_enabled = [] { return false; };
        // The notice is copied here. Every take returns that same value, since nothing consumes
        // it.
        s.take_update_notice = [notice = notice] { return notice; };
        s.write_update_notice = [calls](const app::shell::AppUpdateNotice& n) {
            calls->notices_written.push_back(n);
        };
        s.apply_update
            = [calls, error = update_error](const records::UpdateManifest& m) -> Result<void> {
            calls->updates_applied.push_back(m.version);
            if (error)
                return fail(*error);
            return {};
        };
        s.is_first_run = [first = first_run] { return first; };
        s.mark_first_run_done = [calls] { ++calls->first_run_marks; };
        s.should_show_home_prompt = [home = home_prompt] { return home; };
        s.dismiss_home_prompt = [calls] { ++calls->home_dismissals; };
        s.chrome_path = [chrome = chrome]() -> std::optional<std::filesystem::path> {
            if (chrome)
                return std::filesystem::path("/usr/bin/chromium");
            return std::nullopt;
        };
        // With an error set, returns it and leaves the tray state untouched. Otherwise it records
        // the title and menu and builds a FakeTray over the same state, so events the test queues
        // later reach it. The icon bytes, the sizes and the last string are ignored.
        s.make_tray
            = [tray, error = tray_error](std::string_view title, std::span<const std::uint8_t>,
                  std::uint32_t, std::uint32_t, const std::vector<platform::TrayMenuEntry>& menu,
                  std::string_view) -> Result<std::unique_ptr<platform::TrayPort>> {
            if (error)
                return std::unexpected(*error);
            tray->title = std::string(title);
            tray->menu = menu;
            return std::make_unique<FakeTray>(tray);
        };
        return s;
    }
};

} // namespace test_app

} // namespace quorvel
