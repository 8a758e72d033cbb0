#include "update/maker_http.hpp"

#include "platform/http_client.hpp"

#include <fmt/format.h>

namespace quorvel::update {

namespace maker_http {

Result<std::string> get(const Request& request)
{
    auto body = platform::http_request(platform::HttpRequest {
        .url = request.url,
        .timeout = request.timeout,
        .body_limit = request.body_limit,
        .keep_body = request.keep_body,
        .on_body = request.on_body,
        .stop_requested = request.stop_requested,
        .follow_redirects = true,
        .user_agent = "quorvel",
    });
    if (body)
        return std::move(*body);
    const Error& failure = body.error();
    switch (failure.kind()) {
    case ErrorKind::HttpNoHandle:
        return fail("curl_easy_init 실패");
    case ErrorKind::BodyTooLarge:
        return fail(
            ErrorKind::BodyFailed, fmt::format("본문이 {}바이트를 넘습니다", *request.body_limit));
    case ErrorKind::BodyRefused:
        return fail(ErrorKind::BodyFailed, "본문 처리 중단");
    case ErrorKind::OutOfMemory:
        return fail(ErrorKind::BodyFailed, "메모리 부족");
    case ErrorKind::Stopped:
        return fail("중지 요청으로 중단됨");
    // A connection lost while the body arrived is a failed read of the body;
    // the time limit always counts as a failed request.
    case ErrorKind::BodyFailed:
        return fail(ErrorKind::BodyFailed, failure.message());
    default:
        return fail(failure.message());
    }
}

} // namespace maker_http

} // namespace quorvel::update
