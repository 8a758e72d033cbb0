/*
 * Tests starting a browser session and rendering pages in it. The pure helpers parse_devtools_port
 * and session_launch_args are checked first. The Session fixture launches the first entry of a
 * browser table through launch_session. Fake browsers cover launch failures and, with
 * QV_FAKE_DEVTOOLS_PORT pointing at this test's server, the target-list handling and the readiness
 * wait. RealSession runs real Chromium against the server's pages. The failure cases also check
 * that no profile folder and no test process remain.
 */
#include "fetch/edge_session.hpp"

#include "fetch/page_failure.hpp"

#include "support/browser_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/pages.hpp"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace quorvel::fetch {

using namespace fetch_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Leading blanks and a single plus sign are accepted, and whitespace after the digits ends the
// number. Only 0 to 65535 is valid. An empty first line, hex, an inner space, a double sign and an
// overflowing value all give nullopt.
TEST(parse_devtools_port, reads_the_first_line_as_a_port)
{
    struct Case {
        const char* text;
        std::optional<std::uint16_t> port;
    };
    const Case cases[] = {
        { "9222\n/devtools/browser/abc", 9222 },
        { " 9222\r\n/devtools/browser/abc", 9222 },
        { "\t+443 \n", 443 },
        { "65535", 65535 },
        { "0\n", 0 },
        { "65536\n", std::nullopt },
        { "-1\n", std::nullopt },
        { "garbage\n9222\n", std::nullopt },
        { "92 22\n", std::nullopt },
        { "++80\n", std::nullopt },
        { "0x50\n", std::nullopt },
        { "", std::nullopt },
        { "\n9222", std::nullopt },
        { "99999999999999999999999\n", std::nullopt },
    };
    // The failure message quotes the input text so that the failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(fetch::parse_devtools_port(c.text), c.port) << '"' << c.text << '"';
}

TEST(session_launch_args, keep_the_light_flags_and_drop_the_origin_wildcard)
{
    // The given folder must reappear as --user-data-dir, next to last, before about:blank.
    auto args = fetch::session_launch_args("/tmp/qv_headless_1_g0");
    std::vector<std::string> expected { "--headless=new", "--disable-gpu" };
    // --no-sandbox is expected only when the test runs as root.
    if (geteuid() == 0)
        expected.push_back("--no-sandbox");
    for (const char* a : { "--disable-extensions", "--no-first-run", "--no-default-browser-check",
             "--blink-settings=imagesEnabled=false", "--mute-audio",
             "--disable-background-networking", "--disable-sync", "--disable-component-update",
             "--host-resolver-rules=MAP update.googleapis.com ~NOTFOUND, MAP clients2.google.com "
             "~NOTFOUND, MAP optimizationguide-pa.googleapis.com ~NOTFOUND, MAP *.gvt1.com "
             "~NOTFOUND",
             "--window-size=1280,1024", "--remote-debugging-port=0",
             "--user-data-dir=/tmp/qv_headless_1_g0", "about:blank" })
        expected.push_back(a);
    // Order matters: the whole vector is compared element by element.
    EXPECT_EQ(args, expected);
}

namespace {

class Session : public BrowserTest {
protected:
    /// Launches with the program's own wait for the port, or a shorter one
    /// for the tests that are not about its length.
    Result<std::unique_ptr<fetch::EdgeSession>> launch(const platform::BrowserPathTable& table,
        std::chrono::milliseconds port_wait = fetch::BrowserDeadlines {}.port_wait)
    {
        // Uses table.front(), so the table must not be empty. The second argument is passed as
        // nullptr.
        return fetch::launch_session(table.front().path, nullptr, port_wait);
    }
};

} // namespace

TEST_F(Session, launch_failures_leave_nothing_behind)
{
    // port_wait is the deadline passed to the launch. at_least is a lower bound on the measured
    // time, with no upper bound.
    struct Case {
        const char* browser;
        const char* error;
        std::chrono::seconds port_wait;
        std::chrono::seconds at_least;
    };
    // Each case waits for its own deadline; they are run one after the other.
    const Case cases[] = {
        // The messages tell an early end from the deadline: no upper bound on
        // the time, which sanitizers and parallel runs stretch.
        { "exits_at_once", "브라우저 조기 종료(포트 파일 미생성)", 12s, 3s },
        { "never_writes_port", "DevTools 포트 대기 타임아웃", 2s, 2s },
    };
    for (const auto& c : cases) {
        auto started = Clock::now();
        // exits_at_once has a 12s port wait but only a 3s lower bound, and its error text differs
        // from the deadline error of never_writes_port.
        auto session = launch(fake_browser(c.browser), c.port_wait);
        auto took = Clock::now() - started;
        ASSERT_FALSE(session.has_value()) << c.browser;
        EXPECT_ERROR(session, c.error) << c.browser;
        EXPECT_GE(took, c.at_least) << c.browser;
        // Even a failed launch must remove its profile folder and end its processes.
        EXPECT_TRUE(profile_folders().empty()) << c.browser;
        EXPECT_TRUE(test_processes_gone()) << c.browser;
    }
}

TEST_F(Session, port_file_with_garbage_is_waited_out)
{
    // A port file whose first line does not parse counts as not yet written. The launch therefore
    // fails with the same deadline error as a browser that never writes one.
    auto session = launch(fake_browser("garbage_port"), 2s);
    ASSERT_ERROR(session, "DevTools 포트 대기 타임아웃");
}

TEST_F(Session, start_failure_names_the_system_error)
{
    // A path that does not exist: the error carries the system's text for the failed start.
    auto session = fetch::launch_session(temp() / "no-such-browser");
    ASSERT_ERROR(session, "브라우저 실행 실패: No such file or directory");
}

// The fake browser's DevTools endpoint is this test's server.
class FakeEndpoint : public Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        // Set after Session::SetUp so the server and its port exist. It is held in an optional so
        // that TearDown can remove it first.
        port_.emplace("QV_FAKE_DEVTOOLS_PORT", std::to_string(server.port()));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the variable goes before the base fixture's teardown.
        port_.reset();
        Session::TearDown();
    }
    std::optional<test_support::ScopedEnv> port_;
    std::string ws_url() const
    {
        return fmt::format("ws://127.0.0.1:{}/devtools/page/P1", server.port());
    }
};

TEST_F(FakeEndpoint, empty_target_list_leads_to_a_new_page)
{
    // Neither listed target is usable: one is a service_worker, and the page has no
    // webSocketDebuggerUrl. The launch therefore creates a page with PUT /json/new.
    server.route("GET", "/json/list",
        Response { 200, "application/json",
            R"([{"type":"service_worker","webSocketDebuggerUrl":"ws://127.0.0.1:1/x"},{"type":"page"}])",
            false });
    server.route("PUT", "/json/new?about:blank",
        Response { 200, "application/json",
            nlohmann::json { { "type", "page" }, { "webSocketDebuggerUrl", ws_url() } }.dump(),
            false });
    const std::string html = "<html><body>" + std::string(3000, 'p') + "</body></html>";
    server.set_devtools(settled_page(html));

    auto session = launch(fake_browser("fake_devtools"));
    ASSERT_OK(session);
    auto requests = server.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0], "GET /json/list");
    EXPECT_EQ(requests[1], "PUT /json/new?about:blank");
    EXPECT_EQ(requests[2], "GET /devtools/page/P1");
    ASSERT_FALSE(server.commands().empty());
    // The first command on the new socket, id 1, refuses downloads.
    EXPECT_EQ(server.commands().front(),
        R"({"id":1,"method":"Browser.setDownloadBehavior","params":{"behavior":"deny"}})");

    // settled_page serves a document of over 3000 characters, and 8000 is the render's wait
    // argument.
    auto page = fetch::render_in_session(**session, "http://example.invalid/list", 8000);
    ASSERT_OK(page);
    EXPECT_EQ(page->html, html);
    // Downloads refused at the launch; page events on, navigate, one state
    // reading, the document's status, three length readings, the read.
    EXPECT_EQ((*session)->next_id, 10u);
}

TEST_F(FakeEndpoint, target_list_answers_that_fail_the_launch)
{
    // When created is nullopt, the PUT route answers 404.
    struct Case {
        const char* name;
        Response list;
        std::optional<Response> created;
        const char* error_prefix;
    };
    // Only an error prefix is compared. A list body of "not json" or "{}" still leads to the PUT,
    // as the new-page cases show. A non-string webSocketDebuggerUrl counts as missing.
    const Case cases[] = {
        { "list refused", Response { 500, "text/plain", "boom", false }, std::nullopt,
            "CDP 목록 조회 실패: " },
        { "list not UTF-8", Response { 200, "application/json", "[\"\xff\"]", false }, std::nullopt,
            "CDP 목록 읽기 실패: " },
        { "list body breaks off", Response { 200, "application/json", "[{\"type\"", false, true },
            std::nullopt, "CDP 목록 읽기 실패: " },
        { "new page body breaks off", Response { 200, "application/json", "[]", false },
            Response { 200, "application/json", "{\"web", false, true },
            "CDP 새 페이지 읽기 실패: " },
        { "new page refused", Response { 200, "application/json", "not json", false },
            Response { 405, "text/plain", "no", false }, "CDP 새 페이지 실패: " },
        { "new page without a URL", Response { 200, "application/json", "{}", false },
            Response { 200, "application/json", R"({"webSocketDebuggerUrl": 5})", false },
            "webSocketDebuggerUrl 없음" },
        { "new page not JSON", Response { 200, "application/json", "[]", false },
            Response { 200, "application/json", "<html>", false }, "webSocketDebuggerUrl 없음" },
        { "target refuses the WebSocket",
            Response { 200, "application/json",
                R"([{"type":"page","webSocketDebuggerUrl":"ws://127.0.0.1:1/devtools/page/x"}])",
                false },
            std::nullopt, "CDP 연결 실패: " },
    };
    // Routes are replaced on the same server for each case, and every case launches a new fake
    // browser.
    for (const auto& c : cases) {
        server.route("GET", "/json/list", c.list);
        server.route("PUT", "/json/new?about:blank",
            c.created.value_or(Response { 404, "text/plain", "", false }));
        auto session = launch(fake_browser("fake_devtools"));
        EXPECT_ERROR_STARTS_WITH(session, c.error_prefix) << c.name;
        // Each failure must leave no profile folder and no test process behind.
        EXPECT_TRUE(profile_folders().empty()) << c.name;
        EXPECT_TRUE(test_processes_gone()) << c.name;
    }
}

// Traced through the lengths: 900 is below 1000, then 5000 and 4000 differ, then 5000, 5000, 5000
// are three equal readings, so the read follows the sixth reading.
TEST_F(FakeEndpoint, readiness_wait_reads_after_three_equal_lengths_above_1000)
{
    server.route("GET", "/json/list",
        Response { 200, "application/json",
            nlohmann::json::array({ { { "type", "page" }, { "webSocketDebuggerUrl", ws_url() } } })
                .dump(),
            false });
    // States: loading twice, then complete; lengths 900, 5000, 4000, 5000,
    // 5000, 5000: read after the sixth reading.
    auto states = std::make_shared<std::vector<std::string>>(
        std::vector<std::string> { "loading", "interactive", "complete" });
    auto lengths = std::make_shared<std::vector<int>>(
        std::vector<int> { 900, 5000, 4000, 5000, 5000, 5000 });
    // first counts readyState readings and second counts length readings. Each index is clamped to
    // the last element, so extra readings repeat it.
    auto counts = std::make_shared<std::pair<std::size_t, std::size_t>>(0, 0);
    const std::string html = "<html>" + std::string(5000, 'z') + "</html>";
    server.set_devtools([=](const nlohmann::json& c) {
        nlohmann::json value;
        std::string expression = c["params"].value("expression", "");
        if (expression == "document.readyState")
            value = (*states)[std::min(counts->first++, states->size() - 1)];
        else if (expression == "document.documentElement.outerHTML.length")
            value = (*lengths)[std::min(counts->second++, lengths->size() - 1)];
        else if (expression == fetch::kDocumentReadExpression)
            value = nlohmann::json::array({ "http://example.invalid/", html });
        // Every answer wraps the value as result.result.value, the shape an evaluate reply takes.
        return std::vector { Frame { Frame::Kind::Text,
            nlohmann::json {
                { "id", c["id"] }, { "result", { { "result", { { "value", value } } } } } }
                .dump() } };
    });
    auto session = launch(fake_browser("fake_devtools"));
    ASSERT_OK(session);
    auto page = fetch::render_in_session(**session, "http://example.invalid/", 8000);
    ASSERT_OK(page);
    // Three state readings mean the wait stopped reading readyState once it reported complete.
    EXPECT_EQ(counts->first, 3u);
    EXPECT_EQ(counts->second, 6u);
}

// Real Chromium against pages of the test server.
class RealSession : public Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        // Registers the test pages, such as /scripted, /growing, /stuck, /tiny and /static, on the
        // server.
        serve_pages(server);
    }
};

TEST_F(RealSession, script_built_rows_are_in_the_rendered_page)
{
    auto session = launch(real_chromium());
    ASSERT_OK(session);
    auto page = fetch::render_in_session(**session, server.url("/scripted"), 8000);
    ASSERT_OK(page);
    // This row exists only after the page's script has run. The next check confirms that the
    // served source lacks it.
    EXPECT_NE(page->html.find("built row 59 매물 1059원"), std::string::npos);
    EXPECT_EQ(scripted_page().find("built row 59"), std::string::npos);
}

TEST_F(RealSession, page_that_never_settles_is_read_at_the_deadline)
{
    auto session = launch(real_chromium());
    ASSERT_OK(session);
    auto started = Clock::now();
    auto page = fetch::render_in_session(**session, server.url("/growing"), 8000);
    auto took = Clock::now() - started;
    ASSERT_OK(page);
    EXPECT_NE(page->html.find("tick tick"), std::string::npos);
    // The lower bound shows the page was read at the deadline, not after three equal lengths.
    EXPECT_GE(took, 14s);
}

TEST_F(RealSession, page_that_never_loads_times_out)
{
    auto session = launch(real_chromium());
    ASSERT_OK(session);
    auto started = Clock::now();
    auto page = fetch::render_in_session(**session, server.url("/stuck"), 8000);
    auto took = Clock::now() - started;
    // A page that never finishes loading fails with the load timeout instead of returning partial
    // HTML.
    ASSERT_ERROR(page, "페이지 로드 타임아웃");
    EXPECT_GE(took, 14s);
}

TEST_F(RealSession, tiny_page_is_an_empty_dom)
{
    auto session = launch(real_chromium());
    ASSERT_OK(session);
    auto page = fetch::render_in_session(**session, server.url("/tiny"), 8000);
    // A page too short to count as a document fails with the empty DOM error.
    ASSERT_ERROR(page, "빈 DOM");
}

// The browser shows its own error page or the server's error body; neither
// is the page. The browser is still good for the next page.
TEST_F(RealSession, page_that_cannot_be_opened_fails_with_its_cause)
{
    auto session = launch(real_chromium());
    ASSERT_OK(session);
    for (const auto& failing : serve_failing_pages(server)) {
        auto page = fetch::render_in_session(**session, failing.url, 8000);
        EXPECT_ERROR(page, "페이지 열기 실패: " + failing.cause) << failing.url;
        // The error must also be classified as a page failure by is_page_failure.
        EXPECT_TRUE(!page && fetch::is_page_failure(page.error())) << failing.url;
    }
    // After all the failures, the same session still renders a good page.
    auto next = fetch::render_in_session(**session, server.url("/static"), 8000);
    ASSERT_OK(next);
    EXPECT_NE(next->html.find("static row 39"), std::string::npos);
}

// A server that answers the page with a redirect sends the browser to
// another page: that one's address comes with the document.
TEST_F(RealSession, the_address_the_document_came_from_comes_with_it)
{
    server.route(
        "GET", "/login?from=list", Response { 200, "text/html; charset=utf-8", static_page(), false });
    server.route("GET", "/to-login?next=list",
        Response { 302, "text/html", "", false, false, "/login?from=list" });
    server.route("GET", "/to-static",
        Response { 301, "text/html", "", false, false, server.url("/static?moved=1") });
    server.route(
        "GET", "/static?moved=1", Response { 200, "text/html; charset=utf-8", static_page(), false });
    auto session = launch(real_chromium());
    ASSERT_OK(session);
    struct Case {
        std::string url;
        std::string final_url;
    } cases[] = {
        { server.url("/static"), server.url("/static") },
        { server.url("/to-login?next=list"), server.url("/login?from=list") },
        { server.url("/to-static"), server.url("/static?moved=1") },
    };
    for (const auto& c : cases) {
        auto page = fetch::render_in_session(**session, c.url, 8000);
        ASSERT_OK(page) << c.url;
        // final_url is the address after the redirects, not the one asked for.
        EXPECT_EQ(page->final_url, c.final_url) << c.url;
        EXPECT_NE(page->html.find("static row 39"), std::string::npos) << c.url;
    }
}

TEST_F(RealSession, javascript_dialogs_are_dismissed_as_they_open)
{
    auto session = launch(real_chromium());
    ASSERT_OK(session);
    // A short 2000 wait. The page's dialogs must be closed as they open for the rows to appear.
    auto page = fetch::render_in_session(**session, server.url("/dialogs"), 2000);
    ASSERT_OK(page);
    EXPECT_NE(page->html.find("dialog row 39 시세 1,000원"), std::string::npos);
    // Dismissed: the confirmation is refused and the prompt cancelled.
    EXPECT_NE(page->html.find("after the dialogs: confirm=false prompt=null"), std::string::npos);

    // The page's timer opens alerts after it loaded, the last ones maybe
    // while no command waits (the pause lets them); the session still
    // renders the next page.
    std::this_thread::sleep_for(500ms);
    auto next = fetch::render_in_session(**session, server.url("/static"), 2000);
    ASSERT_OK(next);
    EXPECT_NE(next->html.find("static row 39"), std::string::npos);
}

} // namespace quorvel::fetch
