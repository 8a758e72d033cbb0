#pragma once
// The browser's network log (--log-net-log): what it says of the request of
// the main document of the page the browser showed. The fallback render has
// no DevTools connection to ask whether the page was opened; its network
// log tells what a --dump-dom run does not print.

#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::fetch {

/// The failure of the last main-document request of a network log: its
/// final response had a status of 400 or more ("페이지 열기 실패: HTTP 503"),
/// or it ended with a network error before a final response
/// ("페이지 열기 실패: net::ERR_CONNECTION_REFUSED"); a request that was only
/// cancelled (net::ERR_ABORTED) is none. A final response that is an
/// attachment (Content-Disposition: attachment) is the failure
/// "페이지 열기 실패: 파일 내려받기 응답". The log is read one event a line,
/// as the browser writes it, so a log cut short by a killed browser is read
/// as far as it goes; lines that are not events are skipped. None when the
/// log names no main-document request.
Result<void> check_main_document(std::string_view net_log);

/// The address of the last main-document request of a network log after
/// its redirects (the URL of its last job), read as check_main_document
/// reads the log. None when the log names no main-document request.
std::optional<std::string> main_document_url(std::string_view net_log);

} // namespace quorvel::fetch
