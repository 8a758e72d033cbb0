#pragma once
// The program's one HTTP client (libcurl): the DevTools endpoint of the
// headless browser and the maker's servers (manifest, release download,
// usage ping) all send their requests through it. One global initialisation
// for the process, an owned handle per request, a time limit that covers the
// body, a status of 400 or above counted as a failed request, no signals
// (safe on any thread), and a receiver of the body that never lets an
// exception into libcurl's C frames and enforces the caller's size limit.
// Callers turn a failure's kind and status into their own messages.

#include "core/result.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform {

struct HttpRequest {
    std::string url;
    /// "GET", or another method sent without a body ("PUT").
    std::string method = "GET";
    /// The overall time limit, body included.
    std::chrono::milliseconds timeout { 30'000 };
    /// A body longer than this ends the transfer (ErrorKind::BodyTooLarge).
    std::optional<std::size_t> body_limit;
    /// False: the body is received and dropped.
    bool keep_body = true;
    /// When set, the body is handed over piece by piece as it arrives (a
    /// download streamed to a file) instead of being kept; returning false
    /// ends the transfer (ErrorKind::BodyRefused). `body_limit` still applies.
    std::function<bool(std::string_view piece)> on_body;
    /// Looked at while the request is under way, at least about once a
    /// second: true ends it (ErrorKind::Stopped).
    std::function<bool()> stop_requested;
    /// Redirects are followed (at most 5, to http and https only).
    bool follow_redirects = false;
    /// No proxy is used, whatever the environment says.
    bool no_proxy = false;
    /// Sent as User-Agent when not empty.
    std::string user_agent;
};

/// Sends the request and returns the body (empty when not kept or streamed).
/// A failure's message is libcurl's description of it; its http_status() is
/// the response status (0 when no status line arrived), and its kind says
/// what failed:
///  - HttpNoHandle: no handle could be made (libcurl out of memory);
///  - BodyTooLarge: the body grew beyond `body_limit`;
///  - BodyRefused: `on_body` refused a piece;
///  - OutOfMemory: memory ran out while the body was kept;
///  - Stopped: `stop_requested` said so;
///  - TimedOut: the time limit ran out;
///  - BodyFailed: the transfer broke off after a piece of the body arrived;
///  - Other: the request or the transfer failed before any body (address,
///    connection, TLS, a status of 400 or above).
Result<std::string> http_request(const HttpRequest& request);

} // namespace quorvel::platform
