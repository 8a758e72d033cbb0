#pragma once
// When a page that the browser shows is not the page that was asked for:
// the navigation failed (the site is down, the connection dropped, a
// redirect loop) and the browser shows its own error page, or the server
// answered the document with an error status and its error body. Either is
// a failed render, never a page without listings.

#include "core/result.hpp"

#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace quorvel::fetch {

/// The error of a page that could not be opened, "페이지 열기 실패: {}" with
/// its cause: a network error name ("net::ERR_CONNECTION_REFUSED") or
/// "HTTP {status}". Its kind is ErrorKind::PageFailed: the browser did its
/// part, so the render does not try again in a new browser.
std::unexpected<Error> page_open_failed(std::string_view cause);

/// Whether a render failed because of the page (ErrorKind::PageFailed) and
/// not because of the browser (no answer, a reply deadline passed, a crash,
/// an empty document): only a failure of the browser is worth another
/// browser.
inline bool is_page_failure(const Error& error)
{
    return error.kind() == ErrorKind::PageFailed;
}

/// The error of an HTTP status of 400 or more for the main document, none
/// for any other status.
Result<void> check_document_status(int status);

/// The cause of an answer that is a file to save instead of a page (an
/// attachment, or a type the browser does not show): the browser refuses
/// the download, and the poll fails with "페이지 열기 실패: 파일 내려받기 응답".
inline constexpr std::string_view kDownloadAnswerCause = "파일 내려받기 응답";

/// The failure that the reply of Page.navigate reports: a download
/// ("isDownload" true, kDownloadAnswerCause), else a non-empty "errorText"
/// (such as "net::ERR_CONNECTION_REFUSED").
Result<void> check_navigation(const nlohmann::json& navigate_result);

/// A script expression whose value is the HTTP status of the document now
/// shown, or null (also 0) when the browser does not tell it.
inline constexpr std::string_view kDocumentStatusExpression
    = "(() => { const e = performance.getEntriesByType('navigation')[0];"
      " return e && typeof e.responseStatus === 'number' ? e.responseStatus : null; })()";

/// The error of the value of kDocumentStatusExpression: a status of 400 or
/// more. A value that is no status is none.
Result<void> check_document_status_value(const nlohmann::json& value);

} // namespace quorvel::fetch
