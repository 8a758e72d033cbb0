#pragma once
// HTTP GET requests to the maker's servers (manifest, release download,
// usage ping) over the program's HTTP client: TLS checked against the
// system's certificate store, one overall time limit per request that covers
// the body, and a status of 400 or above counted as a failed request.

#include "core/result.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::update {

namespace maker_http {

struct Request {
    std::string url;
    std::chrono::milliseconds timeout { 30'000 };
    /// A body longer than this fails as a body failure.
    std::optional<std::size_t> body_limit;
    /// False: the body is received and dropped.
    bool keep_body = true;
    /// When set, the body is handed over piece by piece as it arrives, not
    /// kept (memory stays flat whatever its length); returning false ends the
    /// transfer as a body failure. `body_limit` still applies.
    std::function<bool(std::string_view piece)> on_body;
    /// Looked at while the request is under way (at least about once a
    /// second): true ends it at once as a failed request.
    std::function<bool()> stop_requested;
};

/// Sends the request and returns the body (empty when not kept). A failure
/// while the response was under way and reading its body failed is of kind
/// ErrorKind::BodyFailed; one of the request itself (address, connection,
/// TLS, time limit, status of 400 or above) is ErrorKind::Other.
Result<std::string> get(const Request& request);

} // namespace maker_http

} // namespace quorvel::update
