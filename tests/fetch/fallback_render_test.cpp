#include "fetch/edge.hpp"

#include "support/browser_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/pages.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <sys/stat.h>

namespace quorvel::fetch {

using namespace fetch_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class Fallback : public BrowserTest {
protected:
    Result<RenderedPage> run(const char* dump, fetch::BrowserDeadlines deadlines = {})
    {
        test_support::ScopedEnv fake_dump("QV_FAKE_DUMP", dump);
        auto engine = fetch::EdgeEngine::create(fake_browser("dump_dom"), deadlines);
        EXPECT_TRUE(engine.has_value());
        return fetch::render_dump_dom(*engine, "http://example.invalid/");
    }
};

} // namespace

TEST_F(Fallback, printed_document_is_returned_and_everything_is_cleaned_up)
{
    auto page = run("50k");
    ASSERT_OK(page);
    EXPECT_EQ(page->html.size(),
        std::string("<html><head></head><body><pre></pre></body></html>\n").size() + 51200);
    EXPECT_TRUE(profile_folders().empty());
    EXPECT_TRUE(test_processes_gone());
}

TEST_F(Fallback, short_output_is_an_empty_dom)
{
    auto page = run("120");
    ASSERT_ERROR(page, "빈 DOM(폴백)");
}

TEST_F(Fallback, output_beyond_the_page_limit_is_refused)
{
    // About the output limit, not the wait: a busy machine may need longer
    // than the program's 20 s to write 64 MiB through the pipe.
    auto page = run("huge", { .dump_dom_wait = std::chrono::minutes(2) });
    ASSERT_ERROR(page, "실행 실패: 출력이 너무 큽니다(최대 64 MiB)");
}

TEST_F(Fallback, invalid_utf8_is_replaced_not_refused)
{
    auto page = run("invalid");
    ASSERT_OK(page);
    EXPECT_TRUE(page->html.ends_with("z\xEF\xBF\xBD bad \xEF\xBF\xBD(</body></html>"))
        << page->html.substr(page->html.size() - 40);
}

TEST_F(Fallback, hanging_browser_is_ended_at_the_deadline_and_its_output_kept)
{
    auto started = Clock::now();
    auto page = run("hang", { .dump_dom_wait = 2s });
    auto took = Clock::now() - started;
    ASSERT_OK(page);
    EXPECT_EQ(page->html, std::string(500, 'h'));
    EXPECT_GE(took, 2s);
}

// Tests shorten the waits; the program keeps its own: 12 s for the port, and
// for the fallback the page wait and 12 s more.
TEST_F(Fallback, the_program_waits_12_s_for_the_port_and_20_s_for_the_fallback)
{
    fetch::BrowserDeadlines program;
    EXPECT_EQ(program.port_wait, 12s);
    EXPECT_EQ(program.dump_dom_wait, 20s);
    // And 3 s for the port file of a browser that ended.
    EXPECT_EQ(program.ended_wait, 3s);
    auto engine = fetch::EdgeEngine::create(fake_browser("dump_dom"));
    ASSERT_TRUE(engine.has_value());
    EXPECT_EQ(engine->deadlines().port_wait, 12s);
    EXPECT_EQ(
        engine->deadlines().dump_dom_wait, std::chrono::milliseconds(engine->wait_ms()) + 12s);
    EXPECT_EQ(engine->deadlines().ended_wait, 3s);
}

TEST_F(Fallback, start_failure_names_the_system_error)
{
    test_support::write_file(temp() / "bin" / "chrome", "not a program");
    chmod((temp() / "bin" / "chrome").c_str(), 0644);
    auto engine = fetch::EdgeEngine::create(
        { { temp() / "bin" / "chrome", platform::BrowserKind::Chrome } });
    ASSERT_TRUE(engine.has_value());
    auto page = fetch::render_dump_dom(*engine, "http://example.invalid/");
    ASSERT_ERROR(page, "실행 실패: Permission denied");
}

TEST_F(Fallback, real_browser_runs_the_page_scripts)
{
    serve_pages(server);
    auto engine = fetch::EdgeEngine::create(real_chromium());
    ASSERT_TRUE(engine.has_value());
    auto page = fetch::render_dump_dom(*engine, server.url("/scripted"));
    ASSERT_OK(page);
    EXPECT_NE(page->html.find("built row 59 매물 1059원"), std::string::npos);
}

// The network log tells where the server's redirects led the browser.
TEST_F(Fallback, real_browser_names_the_address_the_document_came_from)
{
    serve_pages(server);
    server.route("GET", "/to-login", Response { 302, "text/html", "", false, false, "/login?x=1" });
    server.route(
        "GET", "/login?x=1", Response { 200, "text/html; charset=utf-8", static_page(), false });
    auto engine = fetch::EdgeEngine::create(real_chromium());
    ASSERT_TRUE(engine.has_value());
    for (const auto& [url, final_url] :
        { std::pair { server.url("/to-login"), server.url("/login?x=1") },
            std::pair { server.url("/static"), server.url("/static") } }) {
        auto page = fetch::render_dump_dom(*engine, url);
        ASSERT_OK(page) << url;
        EXPECT_EQ(page->final_url, final_url) << url;
        EXPECT_NE(page->html.find("static row 39"), std::string::npos) << url;
    }
}

// --dump-dom prints the server's error body (or nothing, for a page that
// never came) and ends as after any page; the network log tells why.
TEST_F(Fallback, real_browser_page_that_cannot_be_opened_fails_with_its_cause)
{
    auto engine = fetch::EdgeEngine::create(real_chromium());
    ASSERT_TRUE(engine.has_value());
    // One page of each cause: every run takes a browser start.
    auto pages = serve_failing_pages(server);
    std::erase_if(pages, [](const FailingPage& p) {
        return !p.url.ends_with("/unavailable") && !p.url.ends_with("/loop")
            && !p.url.ends_with("/list");
    });
    for (const auto& failing : pages) {
        auto page = fetch::render_dump_dom(*engine, failing.url);
        EXPECT_ERROR(page, "페이지 열기 실패: " + failing.cause) << failing.url;
    }
    EXPECT_TRUE(profile_folders().empty());
}

} // namespace quorvel::fetch
