/*
 * Runs the watch command and the window's watch thread against a FakeWorld and checks what ends up
 * in the shared status. The cases are a stop before the loop starts, a renderer missing at start,
 * an unlockable history lock file, an exception inside the loop, and pause, resume and quit driven
 * through the shared flags. watch_thread_main runs on its own std::thread, while the test thread
 * plays the window: it polls status snapshots and flips flags.
 */
#include "runtime/watch_thread.hpp"

#include "fake_services.hpp"
#include "support/isolated_home.hpp"
#include "support/list_page.hpp"
#include "support/output_redirect.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace quorvel::runtime {

using namespace runtime_test;
using test_support::IsolatedHome;
using test_support::OutputRedirect;
using namespace std::chrono_literals;

namespace {

SharedStatus snapshot(const SharedStatusHandle& status)
{
    // Copies the whole status under its lock, so assertions read one consistent state while the
    // loop thread may keep writing.
    return *status->with_locked([](SharedStatus& s) { return s; });
}

// Services whose waits really sleep a little, so that a thread of the test
// can act while the loop runs.
LoopServices paced(FakeWorld& world)
{
    LoopServices services = world.services();
    auto virtual_sleep = services.sleep;
    // Each wait really sleeps 1 ms and then advances the fake's virtual time. The loop thus yields
    // to the test thread without taking the full poll interval.
    services.sleep = [virtual_sleep](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(1ms);
        virtual_sleep(d);
    };
    return services;
}

} // namespace

// A stop that reached the caller's own handlers (during the update at the
// start of `watch`) just before the loop's took over ends the command
// before the loop does anything: no configuration is written.
TEST(run_watch_command, a_stop_signalled_just_before_ends_it_before_the_loop_starts)
{
    IsolatedHome home;
    FakeWorld world;
    // The flag is already set when the command is called, as if the signal had arrived before it.
    const std::atomic<bool> stopped_before { true };
    auto result = run_watch_command(home / "cfg.json", world.services(), &stopped_before);
    EXPECT_TRUE(result);
    // No configuration file means the command returned before creating its default configuration.
    EXPECT_FALSE(std::filesystem::exists(home / "cfg.json"));
}

TEST(watch_thread_main, a_loop_that_fails_at_its_start_is_reported_in_the_status)
{
    IsolatedHome home;
    FakeWorld world;
    // With no renderer the loop fails at its start. The thread must still end, with running false
    // and the reason in the status text.
    world.renderer_missing = true;
    auto [status, flags] = make_shared_state();
    std::thread thread(watch_thread_main, home / "cfg.json", status, flags, world.services());
    thread.join();
    SharedStatus s = snapshot(status);
    EXPECT_EQ(s.status_text, "워처 종료: Chrome/Edge를 찾지 못했습니다(헤드리스 렌더 불가)");
    EXPECT_FALSE(s.running);
}

// The window learns why its loop did not start: here a folder in place of
// the history file's lock file.
TEST(watch_thread_main, a_lock_file_that_cannot_be_locked_ends_the_loop_in_the_status)
{
    IsolatedHome home;
    FakeWorld world;
    test_support::write_file(home / "cfg.json", "{\"watches\":[]}");
    // The lock path is the config path with ".history.json.lock" appended. A directory there makes
    // locking fail, and that error's message is part of the expected text.
    const auto lock = home / "cfg.json.history.json.lock";
    std::filesystem::create_directories(lock);
    auto [status, flags] = make_shared_state();
    std::thread thread(watch_thread_main, home / "cfg.json", status, flags, world.services());
    thread.join();
    SharedStatus s = snapshot(status);
    EXPECT_EQ(s.status_text,
        "워처 종료: 가격 이력 잠금 파일을 쓸 수 없습니다: " + lock.string()
            + ": Is a directory (os error 21)");
    EXPECT_FALSE(s.running);
    // No URL was rendered, so the failure came before any poll.
    EXPECT_TRUE(world.rendered_urls.empty());
}

TEST(watch_thread_main, an_exception_inside_the_loop_ends_the_thread_not_the_process)
{
    IsolatedHome home;
    FakeWorld world;
    world.pages = { list_page({ { "1", 1000, "a" } }) };
    // The render step throws. The thread must catch the exception, report its message and return,
    // so join succeeds and the test process keeps running.
    world.during_render = [] { throw std::runtime_error("boom"); };
    auto [status, flags] = make_shared_state();
    std::string thread_name;
    LoopServices services = world.services();
    // register_app_identity is called on the loop thread, so reading the thread's name there shows
    // the name watch_thread_main gives its thread.
    services.register_app_identity = [&] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name = name;
    };
    OutputRedirect captured_out(stdout);
    std::thread thread(watch_thread_main, home / "cfg.json", status, flags, services);
    thread.join();
    captured_out.restore();
    EXPECT_EQ(thread_name, "quorvel-loop");
    SharedStatus s = snapshot(status);
    EXPECT_EQ(s.status_text, "워처 종료: 비정상 종료(boom)");
    EXPECT_FALSE(s.running);
}

TEST(watch_thread_main, the_window_thread_pauses_resumes_and_quits_the_loop)
{
    IsolatedHome home;
    test_support::write_file(home / "cfg.json",
        R"({"watches":[{"id":"w1","url":"http://127.0.0.1:9/l?x=barotem.com","criteria":{}}],)"
        R"("poll_min_secs":3,"poll_max_secs":3})");
    FakeWorld world;
    world.pages = { list_page({ { "1", 1000, "a" }, { "2", 1100, "b" } }) };
    auto [status, flags] = make_shared_state();
    OutputRedirect captured_out(stdout);
    std::thread thread(watch_thread_main, home / "cfg.json", status, flags, paced(world));

    auto wait_for = [&](auto&& condition, std::string_view what) {
        ASSERT_TRUE(test_support::wait_until(
            [&] { return condition(snapshot(status)); }, std::chrono::minutes(1), what));
    };
    // A first alert shows that one poll ran before the pause.
    wait_for([](const SharedStatus& s) { return !s.recent_alerts.empty(); }, "the first alert");
    flags->paused = true;
    wait_for([](const SharedStatus& s) { return !s.running; }, "the pause");
    flags->paused = false;
    // check_now is set with the unpausing, so a poll starts at once instead of after the interval.
    flags->check_now = true;
    wait_for([](const SharedStatus& s) { return s.running; }, "the loop to run again");
    // config_changed and quit are set together, and the thread must still end with the stopped
    // text.
    flags->config_changed = true;
    flags->quit = true;
    thread.join();
    captured_out.restore();
    SharedStatus s = snapshot(status);
    EXPECT_EQ(s.status_text, "중지됨");
    EXPECT_FALSE(s.running);
}

} // namespace quorvel::runtime
