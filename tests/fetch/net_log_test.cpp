/*
 * Tests the reading of a browser network log, which decides whether the main document of a page
 * really opened and from which address it came. log_of builds a log the way the browser writes
 * one: a constants object that maps event-type names and network-error names to numbers, then one
 * JSON event per line. The helpers below make the three kinds of event the reader needs: a request
 * start, its response headers and its end, each tied to a request by its source id. Each test
 * feeds tables of such logs to check_main_document or main_document_url and compares the verdict.
 */
#include "fetch/net_log.hpp"

#include "support/expect_error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::fetch {

namespace {

// Lines of a network log as the browser writes it: the constants on the
// first line, then one event a line. The numbers are the log's own.
constexpr int kStartJob = 136;
constexpr int kResponseHeaders = 245;
constexpr int kRequestAlive = 2;

// Events are joined with ",\n" and the last one ends with a bare newline, so two events give
// "e1,\n" then "e2\n". With closed false the events array and the outer object are left open, like
// the log of a browser that was stopped while it was still writing.
std::string log_of(const std::vector<nlohmann::json>& events, bool closed = true)
{
    // Only these four network errors get names, so an error number outside them (such as -999
    // below) can only be reported by its number.
    nlohmann::json constants = {
        { "logEventTypes",
            { { "REQUEST_ALIVE", kRequestAlive }, { "URL_REQUEST_START_JOB", kStartJob },
                { "HTTP_TRANSACTION_READ_RESPONSE_HEADERS", kResponseHeaders } } },
        { "netError",
            { { "ERR_ABORTED", -3 }, { "ERR_CONNECTION_REFUSED", -102 },
                { "ERR_TOO_MANY_REDIRECTS", -310 }, { "ERR_CONTENT_LENGTH_MISMATCH", -354 } } }
    };
    std::string text = R"({"constants":)" + constants.dump() + ",\n\"events\": [\n";
    for (std::size_t i = 0; i < events.size(); ++i)
        text += events[i].dump() + (i + 1 < events.size() ? ",\n" : "\n");
    if (closed)
        text += "],\n\"polledData\": {}\n}\n";
    return text;
}

// Source type and time are fixed, because the reader tells requests apart only by source id. A
// null params value stays JSON null in the event.
nlohmann::json event(int type, int source, int phase, nlohmann::json params)
{
    return { { "params", std::move(params) }, { "phase", phase },
        { "source", { { "id", source }, { "type", 1 } } }, { "time", "1" }, { "type", type } };
}

// Phase 1 opens a request job. request_type is what separates the page's main document from frames
// and other requests. A second start on the same source id stands for the next hop of a redirect.
nlohmann::json start(int source, const char* request_type, const char* url = "http://127.0.0.1/")
{
    return event(kStartJob, source, 1,
        { { "method", "GET" }, { "request_type", request_type }, { "url", url } });
}

// The status line goes first in the header list, and the expected verdicts such as "HTTP 503" are
// taken from its code.
nlohmann::json response(int source, const char* status_line)
{
    return event(
        kResponseHeaders, source, 0, { { "headers", { status_line, "Content-Type: text/html" } } });
}

// The third header is where the Content-Disposition cases put their value.
nlohmann::json response_with(int source, const char* status_line, const char* header)
{
    return event(kResponseHeaders, source, 0,
        { { "headers", { status_line, "Content-Type: text/html", header } } });
}

// A clean end carries no params at all, not a net_error member of 0; only a failing end names its
// error number.
nlohmann::json end(int source, int net_error)
{
    if (net_error == 0)
        return event(kRequestAlive, source, 2, nullptr);
    return event(kRequestAlive, source, 2, { { "net_error", net_error } });
}

} // namespace

// Every case uses a closed log. A null error means the check must succeed, and then the error
// message is printed only if it did not.
TEST(check_main_document, fails_an_error_status_or_a_request_that_got_no_document)
{
    struct Case {
        const char* name;
        std::vector<nlohmann::json> events;
        const char* error; // nullptr: the page is the page
    };
    // Source 7 is the main document throughout. A repeated start on 7 is a redirect, and a new
    // main-frame source is a later navigation.
    const Case cases[] = {
        { "ok", { start(7, "main frame"), response(7, "HTTP/1.1 200 OK"), end(7, 0) }, nullptr },
        { "server error",
            { start(7, "main frame"), response(7, "HTTP/1.0 503 Service Unavailable"), end(7, 0) },
            "페이지 열기 실패: HTTP 503" },
        { "refused", { start(7, "main frame"), end(7, -102) },
            "페이지 열기 실패: net::ERR_CONNECTION_REFUSED" },
        { "redirect loop",
            { start(7, "main frame"), response(7, "HTTP/1.1 302 Found"), start(7, "main frame"),
                response(7, "HTTP/1.1 302 Found"), end(7, -310) },
            "페이지 열기 실패: net::ERR_TOO_MANY_REDIRECTS" },
        // The browser ends the loop above the network: the request is
        // only cancelled.
        { "redirect loop without a network error",
            [] {
                // Twenty-one 302 responses on one source, ended without any network error, must
                // still be reported as too many redirects. A single unanswered 307 (the next case)
                // reports its own status instead.
                std::vector<nlohmann::json> events;
                for (int i = 0; i < 21; ++i) {
                    events.push_back(start(7, "main frame"));
                    events.push_back(response(7, "HTTP/1.1 302 Found"));
                }
                events.push_back(end(7, 0));
                return events;
            }(),
            "페이지 열기 실패: net::ERR_TOO_MANY_REDIRECTS" },
        { "redirect that led nowhere",
            { start(7, "main frame"), response(7, "HTTP/1.1 307 Temporary Redirect"), end(7, 0) },
            "페이지 열기 실패: HTTP 307" },
        { "redirect still being followed",
            { start(7, "main frame"), response(7, "HTTP/1.1 302 Found"), start(7, "main frame") },
            nullptr },
        { "redirect to the page",
            { start(7, "main frame"), response(7, "HTTP/1.1 301 Moved"), start(7, "main frame"),
                response(7, "HTTP/1.1 200 OK"), end(7, 0) },
            nullptr },
        { "redirect to an error",
            { start(7, "main frame"), response(7, "HTTP/1.1 302 Found"), start(7, "main frame"),
                response(7, "HTTP/1.1 404 Not Found"), end(7, 0) },
            "페이지 열기 실패: HTTP 404" },
        // The document came; its body broke off, and what came is shown.
        { "body cut short",
            { start(7, "main frame"), response(7, "HTTP/1.1 200 OK"), end(7, -354) }, nullptr },
        { "cancelled", { start(7, "main frame"), end(7, -3) }, nullptr },
        { "an error number the log does not name", { start(7, "main frame"), end(7, -999) },
            "페이지 열기 실패: net 오류 -999" },
        // Only the main document counts; other requests may fail.
        { "failed parts of a good page",
            { start(7, "main frame"), response(7, "HTTP/1.1 200 OK"), end(7, 0),
                start(8, "sub frame"), response(8, "HTTP/1.1 500 Oops"), start(9, "other"),
                end(9, -102) },
            nullptr },
        // The page went on to another document: that one is what was shown.
        { "the page's own navigation to an error",
            { start(7, "main frame"), response(7, "HTTP/1.1 200 OK"), end(7, 0),
                start(8, "main frame"), response(8, "HTTP/1.1 500 Oops"), end(8, 0) },
            "페이지 열기 실패: HTTP 500" },
        { "no main document", { start(9, "other"), end(9, -102) }, nullptr },
        // A file to save instead of a page: the browser refuses it and
        // cancels the request.
        { "attachment",
            { start(7, "main frame"),
                response_with(7, "HTTP/1.1 200 OK",
                    "Content-Disposition: attachment; filename=\"list.html\""),
                end(7, -3) },
            "페이지 열기 실패: 파일 내려받기 응답" },
        { "attachment in other letters",
            { start(7, "main frame"),
                response_with(7, "HTTP/1.1 200 OK", "content-disposition:ATTACHMENT"), end(7, 0) },
            "페이지 열기 실패: 파일 내려받기 응답" },
        { "attachment after a redirect",
            { start(7, "main frame"), response(7, "HTTP/1.1 302 Found"), start(7, "main frame"),
                response_with(7, "HTTP/1.1 200 OK", "Content-Disposition: attachment"),
                end(7, -3) },
            "페이지 열기 실패: 파일 내려받기 응답" },
        { "attachment that redirects to the page",
            { start(7, "main frame"),
                response_with(7, "HTTP/1.1 302 Found", "Content-Disposition: attachment"),
                start(7, "main frame"), response(7, "HTTP/1.1 200 OK"), end(7, 0) },
            nullptr },
        { "inline disposition",
            { start(7, "main frame"),
                response_with(
                    7, "HTTP/1.1 200 OK", "Content-Disposition: inline; filename=\"a.html\""),
                end(7, 0) },
            nullptr },
        { "a type that only starts like attachment",
            { start(7, "main frame"),
                response_with(7, "HTTP/1.1 200 OK", "Content-Disposition: attachments"),
                end(7, 0) },
            nullptr },
        { "attachment of a part of a good page",
            { start(7, "main frame"), response(7, "HTTP/1.1 200 OK"), end(7, 0), start(8, "other"),
                response_with(8, "HTTP/1.1 200 OK", "Content-Disposition: attachment"), end(8, 0) },
            nullptr },
    };
    // The case name goes into the failure message so a broken row can be found in the table.
    for (const auto& c : cases) {
        auto checked = check_main_document(log_of(c.events));
        if (c.error)
            EXPECT_ERROR(checked, c.error) << c.name;
        else
            EXPECT_TRUE(checked.has_value()) << c.name << ": " << checked.error().message();
    }
}

// The log lacks its closing brackets and ends inside an event. Everything before the broken event
// must still be read, so the 503 is found.
TEST(check_main_document, reads_a_log_cut_short_as_far_as_it_goes)
{
    // false leaves the events array open, so the partial event below follows a complete one as it
    // would in a real log.
    std::string log = log_of(
        { start(7, "main frame"), response(7, "HTTP/1.1 503 Service Unavailable"), end(7, 0) },
        false);
    // A browser killed while it wrote its last event.
    log += R"({"params":{"net_error")";
    // The verdict comes from the three whole events, not from the broken tail.
    EXPECT_ERROR(check_main_document(log), "페이지 열기 실패: HTTP 503");
}

// Text that is no usable log must give no verdict, which is success, never an error. This covers
// empty text, plain words, events with no constants to name their numbers, and members of the
// wrong JSON type (a number for request_type, an array for params).
TEST(check_main_document, tells_nothing_from_what_is_no_log)
{
    const std::string texts[] = {
        "",
        "not a log\n{\n}",
        // Events without the constants that name their numbers.
        start(7, "main frame").dump() + ",\n" + end(7, -102).dump() + "\n",
        // Members of the wrong types.
        log_of({ event(kStartJob, 7, 1, { { "request_type", 5 } }),
            event(kStartJob, 7, 1, nlohmann::json::array()), end(7, -102) }),
    };
    // has_value is checked here, so each of these inputs must let the page through.
    for (const auto& text : texts)
        EXPECT_TRUE(check_main_document(text).has_value()) << text;
}

// The expected address is the url of the last main-frame start, whatever its source id. Sub-frame
// and other requests never count, and a log with no main-frame request gives nullopt.
TEST(main_document_url, is_where_the_last_main_document_request_was_sent)
{
    struct Case {
        const char* name;
        std::vector<nlohmann::json> events;
        std::optional<std::string> url;
    };
    // In the login case the three starts on source 7 are one request being redirected, so the url
    // of its final start is expected.
    const Case cases[] = {
        { "no redirect",
            { start(7, "main frame", "http://127.0.0.1:81/list?a=1"),
                response(7, "HTTP/1.1 200 OK"), end(7, 0) },
            "http://127.0.0.1:81/list?a=1" },
        { "redirects to a login page",
            { start(7, "main frame", "http://127.0.0.1:81/list"), response(7, "HTTP/1.1 302 Found"),
                start(7, "main frame", "http://127.0.0.1:81/step"),
                response(7, "HTTP/1.1 301 Moved"),
                start(7, "main frame", "http://127.0.0.1:81/login"), response(7, "HTTP/1.1 200 OK"),
                end(7, 0) },
            "http://127.0.0.1:81/login" },
        // A script of the page went on to another document.
        { "the page's own navigation",
            { start(7, "main frame", "http://127.0.0.1:81/list"), response(7, "HTTP/1.1 200 OK"),
                end(7, 0), start(9, "sub frame", "http://127.0.0.1:81/ad"),
                start(8, "main frame", "http://127.0.0.1:81/notice"),
                response(8, "HTTP/1.1 200 OK"), end(8, 0) },
            "http://127.0.0.1:81/notice" },
        { "no main document", { start(9, "other", "http://127.0.0.1:81/x"), end(9, 0) },
            std::nullopt },
    };
    // Each case's events go into a closed log, and the optional result is compared as is, so an
    // empty result must be nullopt, not an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(main_document_url(log_of(c.events)), c.url) << c.name;
}

} // namespace quorvel::fetch
