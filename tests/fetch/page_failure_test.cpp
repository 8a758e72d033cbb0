/*
 * Table-driven checks of how a browser's navigation answer and a document status value become page
 * failures. Each row is parsed as JSON and passed to check_navigation or
 * check_document_status_value. A row with a message expects that error, and is_page_failure must
 * accept it; a row with nullptr expects success. In these rows a non-empty string errorText fails
 * the page. A numeric status of 400 or more also fails it. When isDownload is true, the aborted
 * case reports the download message instead of the error text.
 */
#include "fetch/page_failure.hpp"

#include "support/expect_error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::fetch {

TEST(check_navigation, a_reported_error_text_fails_the_page_with_its_name)
{
    // answer is the JSON text of the navigation reply; error is the whole expected message.
    struct Case {
        const char* answer;
        const char* error; // nullptr: the navigation went ahead
    };
    // The passing rows include a string isDownload without errorText, a missing errorText, an
    // empty one, a numeric one, and a bare JSON null answer.
    const Case cases[] = {
        { R"({"frameId":"F","loaderId":"L","errorText":"net::ERR_CONNECTION_REFUSED"})",
            "페이지 열기 실패: net::ERR_CONNECTION_REFUSED" },
        { R"({"frameId":"F","errorText":"net::ERR_TOO_MANY_REDIRECTS"})",
            "페이지 열기 실패: net::ERR_TOO_MANY_REDIRECTS" },
        // An attachment: the browser refused the download and aborted.
        { R"({"frameId":"F","loaderId":"L","errorText":"net::ERR_ABORTED","isDownload":true})",
            "페이지 열기 실패: 파일 내려받기 응답" },
        { R"({"frameId":"F","errorText":"net::ERR_ABORTED","isDownload":false})",
            "페이지 열기 실패: net::ERR_ABORTED" },
        { R"({"frameId":"F","loaderId":"L","isDownload":"yes"})", nullptr },
        { R"({"frameId":"F","loaderId":"L"})", nullptr },
        { R"({"frameId":"F","errorText":""})", nullptr },
        { R"({"errorText":5})", nullptr },
        { "null", nullptr },
    };
    for (const auto& c : cases) {
        // json::parse throws on malformed text, so every answer must be valid JSON, even the lone
        // null.
        auto checked = check_navigation(nlohmann::json::parse(c.answer));
        if (c.error) {
            EXPECT_ERROR(checked, c.error) << c.answer;
            // The browser answered: no other browser is asked.
            EXPECT_TRUE(!checked && is_page_failure(checked.error())) << c.answer;
        } else
            EXPECT_TRUE(checked.has_value()) << c.answer;
    }
}

TEST(check_document_status_value, a_status_of_400_or_more_fails_the_page)
{
    struct Case {
        const char* value;
        const char* error;
    };
    // 400 is the lowest failing value and 399 the highest passing one; 0, null, the quoted string
    // "503" and -503 all pass.
    const Case cases[] = {
        { "503", "페이지 열기 실패: HTTP 503" },
        { "404", "페이지 열기 실패: HTTP 404" },
        { "400", "페이지 열기 실패: HTTP 400" },
        { "399", nullptr },
        { "200", nullptr },
        // The browser does not tell the status.
        { "0", nullptr },
        { "null", nullptr },
        { R"("503")", nullptr },
        { "-503", nullptr },
    };
    for (const auto& c : cases) {
        // The value is parsed first, so the quoted row reaches the check as a JSON string, not a
        // number.
        auto checked = check_document_status_value(nlohmann::json::parse(c.value));
        if (c.error) {
            EXPECT_ERROR(checked, c.error) << c.value;
            EXPECT_TRUE(!checked && is_page_failure(checked.error())) << c.value;
        } else
            EXPECT_TRUE(checked.has_value()) << c.value;
    }
}

} // namespace quorvel::fetch
