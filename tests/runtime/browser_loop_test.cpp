// The loop with the real headless browser against pages served on
// 127.0.0.1: a quit during a render that never settles, and a browser killed
// between two polls.

#include "adapters/list_url.hpp"
#include "adapters/registry.hpp"
#include "production_wiring.hpp"
#include "runtime/watch_loop.hpp"

#include "adapters/site_adapter.hpp"
#include "support/browser_fixture.hpp"
#include "support/isolated_home.hpp"
#include "support/list_page.hpp"
#include "support/pages.hpp"
#include "support/expect_error.hpp"
#include "support/isolated_home.hpp"
#include "support/list_page.hpp"
#include "support/output_redirect.hpp"
#include "support/pages.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/watch_builder.hpp"
#include "support/watched_page.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace quorvel::runtime {

using namespace fetch_test;
using namespace runtime_test;
using test_support::IsolatedHome;
using test_support::OutputRedirect;
using test_support::WatchBuilder;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class BrowserLoop : public BrowserTest {
protected:
    /// Writes a configuration of one watch on `path` of the test server and
    /// returns the request target of its list page.
    std::string configure(const std::string& path)
    {
        const records::Watch w = WatchBuilder("w1", server.url(path)).max_price(5000);
        records::WatcherConfig config;
        config.watches.push_back(w);
        config.poll_min_secs = 3;
        config.poll_max_secs = 3;
        test_support::write_file(home / "cfg.json", config.serialize());
        std::string list_url
            = adapters::adapter_for_url(w.url)->build_list_url(w.url, adapters::list_sort_for(w));
        return list_url.substr(list_url.find('/', std::string("http://").size()));
    }
    void start()
    {
        thread = std::thread([this] {
            result
                = run_watch_loop(home / "cfg.json", status, flags, production_loop_services(built_in_maker_settings()));
        });
    }
    std::size_t requests_of(const std::string& target)
    {
        auto all = server.requests();
        return std::count(all.begin(), all.end(), "GET " + target);
    }
    std::string last_poll_text()
    {
        return *status->with_locked([](SharedStatus& s) { return s.last_poll_text; });
    }
    void quit_during_render(const std::string& path, const Response& response);
    void TearDown() override
    {
        flags->quit = true;
        if (thread.joinable())
            thread.join();
        BrowserTest::TearDown();
    }

    IsolatedHome home;
    SharedStatusHandle status = make_shared_state().first;
    ControlFlagsHandle flags = std::make_shared<ControlFlags>();
    std::thread thread;
    Result<void> result;
};

} // namespace

TEST_F(BrowserLoop, quit_during_a_render_ends_it_without_a_failure_or_a_fallback)
{
    // A page that never settles, and one whose server never answers (the
    // browser then waits inside its navigation).
    for (bool hang : { false, true }) {
        SCOPED_TRACE(hang ? "server never answers" : "page never settles");
        quit_during_render(hang ? "/hang?x=barotem.com" : "/growing?x=barotem.com",
            Response { 200, "text/html; charset=utf-8", never_settling_page(), hang });
    }
}

void BrowserLoop::quit_during_render(const std::string& path, const Response& response)
{
    status = make_shared_state().first;
    flags = std::make_shared<ControlFlags>();
    const std::string target = configure(path);
    server.route("GET", target, response);
    OutputRedirect captured_err(stderr);
    start();
    // The browser has asked for the page: the first attempt's render is
    // under way, and it neither settles nor gets an answer.
    auto asked = test_support::wait_until(
        [&] { return requests_of(target) != 0; }, 60s, "the browser's request for the page");
    flags->quit = true;
    thread.join();
    // The loop has ended either way, so the next case may start its own.
    ASSERT_TRUE(asked);
    std::string err = captured_err.restore_and_read();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(err.find("렌더 실패"), std::string::npos) << err;
    EXPECT_EQ(requests_of(target), 1u) << "no second attempt and no fallback run";
    EXPECT_EQ(last_poll_text(), "");
    EXPECT_EQ(*status->with_locked([](SharedStatus& s) { return s.status_text; }), "중지됨");
    EXPECT_TRUE(test_processes_gone());
    EXPECT_TRUE(profile_folders().empty());
}

TEST_F(BrowserLoop, a_browser_killed_between_polls_costs_no_more_than_that_poll)
{
    const std::string target = configure("/list?x=barotem.com");
    server.route("GET", target,
        Response { 200, "text/html; charset=utf-8",
            list_page({ { "1", 1000, "a" }, { "2", 1200, "b" } }), false });
    OutputRedirect captured_out(stdout);
    start();
    ASSERT_TRUE(test_support::wait_until(
        [&] { return last_poll_text().find("매물 2") != std::string::npos; }, 60s,
        "the first poll's summary"));
    // The browser and every helper of it, while the loop waits.
    for (pid_t pid : test_processes())
        kill(pid, SIGKILL);
    ASSERT_TRUE(status->with_locked([](SharedStatus& s) { s.last_poll_text.clear(); }));
    ASSERT_TRUE(test_support::wait_until(
        [&] { return !last_poll_text().empty(); }, 60s, "the poll after the browser was killed"));
    flags->quit = true;
    thread.join();
    captured_out.restore();
    EXPECT_NE(last_poll_text().find("매물 2 · 충족 2"), std::string::npos) << last_poll_text();
    EXPECT_GE(requests_of(target), 2u);
}

// The site of a watch stops: with the real browser every poll is refused,
// the watch's row carries the browser's cause from the first refusal, and
// the tenth in a row gives one notification and one line naming the watch.
// When the site comes back on its address the next poll reads the list: the
// mark goes and one line says so, with no further notification.
TEST_F(BrowserLoop, a_site_that_stops_is_named_after_ten_refused_polls_and_seen_again_when_back)
{
    const std::string path = "/list?x=barotem.com";
    const Response page { 200, "text/html; charset=utf-8",
        list_page({ { "1", 1000, "a" }, { "2", 1200, "b" } }), false };
    auto site = std::make_unique<TestServer>();
    const std::uint16_t port = site->port();
    const records::Watch w
        = WatchBuilder("w1", site->url(path)).name("멈춘 사이트").max_price(5000);
    records::WatcherConfig config;
    config.watches.push_back(w);
    test_support::write_file(home / "cfg.json", config.serialize());
    std::string list_url
        = adapters::adapter_for_url(w.url)->build_list_url(w.url, adapters::list_sort_for(w));
    const std::string target = list_url.substr(list_url.find('/', std::string("http://").size()));
    site->route("GET", target, page);

    // The real renderer; the waits between polls pass at once, and the
    // notifications are recorded instead of shown.
    LoopServices services = production_loop_services(built_in_maker_settings());
    std::mutex toasts_mutex;
    std::vector<ToastRequest> toasts;
    services.show_toast = [&](const ToastRequest& request, records::NotifySound) {
        std::lock_guard lock(toasts_mutex);
        toasts.push_back(request);
    };
    services.sleep = [](std::chrono::milliseconds) { std::this_thread::sleep_for(1ms); };
    auto failure = [&] {
        return *status->with_locked([](SharedStatus& s) {
            return s.watch_rows.empty() ? std::optional<WatchFailure>() : s.watch_rows[0].failure;
        });
    };

    OutputRedirect captured_out(stdout);
    OutputRedirect captured_err(stderr);
    thread
        = std::thread([&] { result = run_watch_loop(home / "cfg.json", status, flags, services); });
    const bool first_read = test_support::wait_until(
        [&] { return last_poll_text().find("매물 2") != std::string::npos; }, 60s,
        "the first poll's summary");
    site.reset();
    const bool marked = first_read
        && test_support::wait_until(
            [&] { return failure().has_value(); }, 60s, "the mark of the first refused poll");
    const std::optional<WatchFailure> first = failure();
    const bool ten = marked
        && test_support::wait_until(
            [&] { return failure() && failure()->count >= 10; }, 150s, "ten refused polls");
    const std::optional<WatchFailure> tenth = failure();
    site = std::make_unique<TestServer>(port);
    site->route("GET", target, page);
    const bool back = ten
        && test_support::wait_until(
            [&] { return !failure().has_value(); }, 60s, "the poll of the site that came back");
    flags->quit = true;
    thread.join();
    const std::string out = captured_out.restore_and_read();
    const std::string err = captured_err.restore_and_read();
    ASSERT_TRUE(back) << err;
    ASSERT_TRUE(result.has_value());

    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->cause.starts_with("렌더 실패: ")) << first->cause;
    EXPECT_NE(first->cause.find("ERR_CONNECTION_REFUSED"), std::string::npos) << first->cause;
    ASSERT_TRUE(tenth.has_value());
    EXPECT_EQ(tenth->since_text, first->since_text);
    std::size_t notices = 0;
    {
        std::lock_guard lock(toasts_mutex);
        for (const ToastRequest& toast : toasts) {
            ASSERT_EQ(toast.title, "목록을 읽지 못하는 감시");
            ASSERT_TRUE(toast.body.has_value());
            EXPECT_TRUE(toast.body->starts_with("멈춘 사이트 · 10회 연속 실패")) << *toast.body;
            EXPECT_NE(toast.body->find("ERR_CONNECTION_REFUSED"), std::string::npos);
            ++notices;
        }
    }
    EXPECT_EQ(notices, 1u);
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(err, "[watcher] 목록을 읽지 못함(멈춘 사이트): 10회 연속 실패"), 1u) << err;
    EXPECT_EQ(count(out, "[watcher] 목록을 다시 읽음(멈춘 사이트): "), 1u) << out;
    EXPECT_EQ(out.find("[alert]"), std::string::npos) << "the listings were there all along";
}

// A site that answers 503 and one that refuses connections, polled by one
// loop: every failed poll asks the kept browser once, and no poll starts a
// second browser or the fallback (each would take a profile number).
TEST_F(BrowserLoop, failed_polls_start_no_browser_and_no_fallback)
{
    records::WatcherConfig config;
    const records::Watch busy
        = WatchBuilder("busy", server.url("/list?x=barotem.com")).max_price(5000);
    const std::string closed_site
        = "http://127.0.0.1:" + std::to_string(closed_port()) + "/list?x=barotem.com";
    const records::Watch down = WatchBuilder("down", closed_site).max_price(5000);
    config.watches = { busy, down };
    config.poll_min_secs = 1;
    config.poll_max_secs = 1;
    test_support::write_file(home / "cfg.json", config.serialize());
    const std::string target = list_target(busy);
    const Response unavailable { 503, "text/html",
        "<html><body><h1>Service Unavailable</h1>" + std::string(400, '.') + "</body></html>",
        false };
    server.route_sequence("GET", target,
        { page({ { "1", 1000, "a" } }), unavailable, unavailable, unavailable,
            page({ { "1", 1000, "a" } }) });
    const std::uint32_t first_number = peek_profile_number();
    OutputRedirect captured_err(stderr);
    start();
    const bool polled = test_support::wait_until(
        [&] { return requests_of(target) >= 5; }, 120s, "three failed polls and a good one");
    flags->quit = true;
    thread.join();
    std::string err = captured_err.restore_and_read();
    ASSERT_TRUE(polled) << err;

    auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (auto at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("[watcher] 렌더 실패(busy): 페이지 열기 실패: HTTP 503\n"), 3u) << err;
    EXPECT_GE(count("[watcher] 렌더 실패(down): 페이지 열기 실패: net::ERR_CONNECTION_REFUSED\n"),
        3u)
        << err;
    EXPECT_EQ(err.find("헤드리스 렌더 실패"), std::string::npos) << err;
    EXPECT_EQ(peek_profile_number(), first_number + 1) << "one browser for every poll";
    EXPECT_GE(requests_of(target), 5u);
    EXPECT_LE(requests_of(target), 6u) << "one request per poll";
}

TEST_F(BrowserLoop, two_threads_rendering_through_one_engine_take_turns_on_its_session)
{
    server.route(
        "GET", "/static", Response { 200, "text/html; charset=utf-8", static_page(), false });
    auto engine = fetch::EdgeEngine::create(real_chromium());
    ASSERT_TRUE(engine.has_value());
    Result<RenderedPage> pages[2] = { fail("not run"), fail("not run") };
    std::thread renders[2];
    for (int i = 0; i < 2; ++i)
        renders[i] = std::thread([&, i] { pages[i] = engine->render_page(server.url("/static")); });
    for (auto& t : renders)
        t.join();
    for (const auto& page : pages) {
        ASSERT_OK(page);
        EXPECT_NE(page->html.find("static row 39"), std::string::npos);
    }
    EXPECT_EQ(profile_folders().size(), 1u) << "one browser session served both";
}

} // namespace quorvel::runtime
