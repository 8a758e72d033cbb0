// The filter-option load with the real chromium against a list page with a
// filter bar served on 127.0.0.1: through the thread and the channel, as the
// frame drives it.

#include "app/form/option_load.hpp"
#include "support/browser_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quorvel::app::form {

using namespace std::chrono_literals;

namespace {

// Serves the saved list page with a filter bar on the local test server, in addition to the
// browser fixture's own setup.
class OptionLoadBrowser : public fetch_test::BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // The route's query carries opt1=102, which the first test expects to come back as the
        // opt1 choice.
        server.route("GET", "/list?x=barotem.com&opt1=102",
            fetch_test::Response { 200, "text/html; charset=utf-8",
                test_support::fixture("barotem_list.html"), false });
    }

    // These are the groups the saved page yields, in page order. The first group's last option has
    // an empty value.
    std::vector<ListingOptionGroup> expected_groups() const
    {
        return {
            { "opt1", "서버", { { "101", "데포로쥬" }, { "102", "켄라우헬" }, { "", "전체" } } },
            { "opt2", "거래 방식", { { "direct", "직거래" }, { "safe", "안전거래" } } },
        };
    }
};

} // namespace

TEST_F(OptionLoadBrowser, loads_the_filter_bar_through_the_thread_and_channel)
{
    auto table = real_chromium();
    // The loader runs the real page load with the found browser table and passes on the stop
    // token, so a stop can end the load early.
    form_model::OptionLoader loader = [table](const std::string& url, std::stop_token stop) {
        return load_site_options(url, table, stop);
    };
    form_model::WatchForm form;
    // The trailing space, of the kind pasted text may carry, is trimmed before the load starts.
    form.url = server.url("/list?x=barotem.com&opt1=102") + " ";
    // An edit time a second in the past is already beyond the 800 ms debounce, so the first frame
    // step starts the load.
    form.url_changed_at = std::chrono::steady_clock::now() - 1s;
    std::optional<form_model::OptionReceiver> rx;

    // The frame: the debounced start, then polling until the result is in.
    option_load_frame_steps(form, rx, false, std::chrono::steady_clock::now(), loader);
    ASSERT_TRUE(form.options_loading);
    // Each polling pass runs a whole frame step, which takes the result once the thread has sent
    // it and ends loading then.
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            option_load_frame_steps(form, rx, false, std::chrono::steady_clock::now(), loader);
            return !form.options_loading;
        },
        std::chrono::minutes(1), "the option load's result"));
    // If an error came back, the streamed message shows its text.
    EXPECT_FALSE(form.options_error) << *form.options_error;
    EXPECT_EQ(form.option_groups, expected_groups());
    // opt1 takes 102 from the URL's query. opt2 is absent from the URL, so its choice is empty.
    EXPECT_EQ(form.option_choices,
        (std::unordered_map<std::string, std::string> { { "opt1", "102" }, { "opt2", "" } }));
}

TEST_F(OptionLoadBrowser, a_page_without_filter_bar_gives_no_groups)
{
    // A list page of the usual size (the engine waits for more than 1000
    // bytes to settle), without a filter bar.
    std::string body;
    // Thirty copies of the line put the body well past 1000 bytes.
    for (int i = 0; i < 30; ++i)
        body += "<p>이 목록에는 아직 등록된 매물이 없습니다.</p>\n";
    server.route("GET", "/plain?x=barotem.com",
        fetch_test::Response { 200, "text/html; charset=utf-8",
            "<!doctype html><html><head><meta charset=\"utf-8\"><title>목록</title></head><body>"
                + body + "</body></html>",
            false });
    // A page that loads but has no filter bar is a success with an empty list, not an error.
    auto result = load_site_options(server.url("/plain?x=barotem.com"), real_chromium());
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_TRUE(result->empty());
}

TEST_F(OptionLoadBrowser, dialogs_the_list_page_opens_do_not_stop_the_load)
{
    std::string page = test_support::fixture("barotem_list.html");
    const std::string dialogs = "<script>alert('공지'); confirm('동의?'); prompt('이름?');"
                                "setInterval(function () { alert('again'); }, 100);</script>";
    // The script goes just before the closing body tag, so the filter bar is already parsed when
    // the dialogs open. The interval keeps opening an alert every 100 ms.
    page.insert(page.find("</body>"), dialogs);
    server.route("GET", "/dialogs?x=barotem.com&opt1=102",
        fetch_test::Response { 200, "text/html; charset=utf-8", page, false });
    auto result = load_site_options(server.url("/dialogs?x=barotem.com&opt1=102"), real_chromium());
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(*result, expected_groups());
}

TEST_F(OptionLoadBrowser, without_a_browser_reports_it)
{
    // An empty browser table means no browser can be found. The load fails with that message
    // instead of rendering.
    auto result = load_site_options(server.url("/list?x=barotem.com&opt1=102"), {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Chrome/Edge를 찾지 못했습니다(헤드리스 렌더 불가)");
}

} // namespace quorvel::app::form
