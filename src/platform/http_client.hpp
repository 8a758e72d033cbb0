#pragma once
// The program's one HTTP client (libcurl): the DevTools endpoint of the
// headless browser and the maker's servers (manifest, release download,
// usage ping) all send their requests through it. One global initialisation
// for the process, an owned handle per request, a time limit that covers the
// body, a status of 400 or above counted as a failed request, no signals
// (safe on any thread), and a receiver of the body that never lets an
// exception into libcurl's C frames and enforces the caller's size limit.
// Callers turn an HttpFailure into their own messages.

#include <chrono>
#include <cstddef>
#include <expected>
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
    /// A body longer than this ends the transfer (HttpFailure::Why::TooLarge).
    std::optional<std::size_t> body_limit;
    /// False: the body is received and dropped.
    bool keep_body = true;
    /// When set, the body is handed over piece by piece as it arrives (a
    /// download streamed to a file) instead of being kept; returning false
    /// ends the transfer (Why::Refused). `body_limit` still applies.
    std::function<bool(std::string_view piece)> on_body;
    /// Looked at while the request is under way, at least about once a
    /// second: true ends it (Why::Stopped).
    std::function<bool()> stop_requested;
    /// Redirects are followed (at most 5, to http and https only).
    bool follow_redirects = false;
    /// No proxy is used, whatever the environment says.
    bool no_proxy = false;
    /// Sent as User-Agent when not empty.
    std::string user_agent;
};

struct HttpFailure {
    enum class Why {
        /// No handle could be made (libcurl out of memory).
        NoHandle,
        /// The request or the transfer failed: address, connection, TLS,
        /// time limit, a status of 400 or above, a broken-off body.
        Transfer,
        /// The body grew beyond `body_limit`.
        TooLarge,
        /// `on_body` refused a piece.
        Refused,
        /// Memory ran out while the body was kept.
        OutOfMemory,
        /// `stop_requested` said so.
        Stopped,
    };
    Why why = Why::Transfer;
    /// libcurl's description of the failure (for every Why).
    std::string text;
    /// The response status, 0 when no status line arrived.
    long status = 0;
    /// A piece of the body had arrived.
    bool body_started = false;
    /// The time limit ran out.
    bool timed_out = false;
};

/// Sends the request and returns the body (empty when not kept or streamed).
std::expected<std::string, HttpFailure> http_request(const HttpRequest& request);

} // namespace quorvel::platform
