#pragma once
// HTTP requests to the browser's DevTools endpoint on the IPv4 loopback
// address.

#include "core/limits.hpp"
#include "core/result.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::fetch {

/// Sends `method` (GET or PUT, without a body) for `path_and_query` to
/// http://127.0.0.1:`port` and returns the raw body. A status of 400 or above,
/// a connection failure or running past `timeout` (which covers the body) is
/// a failure holding the HTTP client's description; it is of kind
/// ErrorKind::BodyFailed when the answer's status and headers had arrived and
/// its body then failed (broke off, ran past the time limit, or grew beyond
/// kMaxPageBytes). Proxies are never used.
Result<std::string> loopback_request(std::string_view method, std::uint16_t port,
    std::string_view path_and_query, std::chrono::milliseconds timeout);

} // namespace quorvel::fetch
