#pragma once
// HTTP requests to the browser's DevTools endpoint on the IPv4 loopback
// address.

#include "core/result.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace fetch {

/// Sends `method` (GET or PUT, without a body) for `path_and_query` to
/// http://127.0.0.1:`port` and returns the raw body. A status of 400 or above,
/// a connection failure or running past `timeout` (which covers the body) is
/// an error holding the HTTP client's description. Proxies are never used.
Result<std::string> loopback_request(std::string_view method, std::uint16_t port,
    std::string_view path_and_query, std::chrono::milliseconds timeout);

} // namespace fetch
