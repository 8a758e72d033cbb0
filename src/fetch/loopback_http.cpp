#include "fetch/loopback_http.hpp"

#include "platform/http_client.hpp"

#include <fmt/format.h>

namespace quorvel::fetch {

Result<std::string> loopback_request(std::string_view method, std::uint16_t port,
    std::string_view path_and_query, std::chrono::milliseconds timeout)
{
    auto body = platform::http_request(platform::HttpRequest {
        .url = fmt::format("http://127.0.0.1:{}{}", port, path_and_query),
        .method = std::string(method),
        .timeout = timeout,
        // A body beyond the page limit fails as a broken-off body.
        .body_limit = kMaxPageBytes,
        .no_proxy = true,
    });
    if (body)
        return std::move(*body);
    const Error& failure = body.error();
    if (failure.kind() == ErrorKind::HttpNoHandle)
        return fail("curl_easy_init failed");
    // A status below 400 means the answer had begun: the body failed.
    bool in_body = failure.http_status() > 0 && failure.http_status() < 400;
    return fail(in_body ? ErrorKind::BodyFailed : ErrorKind::Other, failure.message());
}

} // namespace quorvel::fetch
