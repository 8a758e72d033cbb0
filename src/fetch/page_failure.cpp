/*
 * Turns what the browser reports into page failures: page_open_failed builds the
 * ErrorKind::PageFailed error around a cause, and each check returns that error or nothing. A
 * status of 400 or more, a Page.navigate reply marked as a download or carrying an errorText, and
 * a status read by script all end in the same error text, so a 404 reads "페이지 열기 실패: HTTP 404"
 * wherever it was found.
 */
#include "fetch/page_failure.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::fetch {

std::unexpected<Error> page_open_failed(std::string_view cause)
{
    return fail(ErrorKind::PageFailed, fmt::format("페이지 열기 실패: {}", cause));
}

Result<void> check_document_status(int status)
{
    if (status >= 400)
        return page_open_failed(fmt::format("HTTP {}", status));
    return {};
}

Result<void> check_navigation(const nlohmann::json& navigate_result)
{
    if (!navigate_result.is_object())
        return {};
    // The browser took the answer for a file to save (and refused it):
    // its errorText, net::ERR_ABORTED, would not say so.
    auto download = navigate_result.find("isDownload");
    if (download != navigate_result.end() && download->is_boolean() && download->get<bool>())
        return page_open_failed(kDownloadAnswerCause);
    auto error = navigate_result.find("errorText");
    if (error == navigate_result.end() || !error->is_string()
        || error->get_ref<const std::string&>().empty())
        return {};
    return page_open_failed(error->get_ref<const std::string&>());
}

// The status may arrive as an unsigned or a signed JSON integer; only whole values from 0 to 999
// are checked, which keeps the cast to int in range. A float such as 503.5, null, a string or a
// negative number is no status and passes.
Result<void> check_document_status_value(const nlohmann::json& value)
{
    if (value.is_number_unsigned() && value.get<std::uint64_t>() < 1000)
        return check_document_status(static_cast<int>(value.get<std::uint64_t>()));
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0
        && value.get<std::int64_t>() < 1000)
        return check_document_status(static_cast<int>(value.get<std::int64_t>()));
    return {};
}

} // namespace quorvel::fetch
