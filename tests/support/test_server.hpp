#pragma once
// A small HTTP server on 127.0.0.1 for the tests: fixed pages, responses
// that are late, never finish, break off, stall or never end, and a scripted
// DevTools endpoint (the /json/* routes and a WebSocket page target) for
// fake browsers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

namespace fetch_test {

struct Response {
    int status = 200;
    std::string content_type = "text/html; charset=utf-8";
    std::string body;
    /// Never answer: the connection stays open until the server stops.
    bool hang = false;
    /// Announce a body longer than `body`, send `body` and close: the
    /// status and headers arrive, the body breaks off.
    bool cut_body = false;
    /// A Location header (for a redirect status), when not empty.
    std::string location;
    /// A Content-Disposition header ("attachment; filename=…": the body
    /// is a file to save), when not empty.
    std::string content_disposition;
    /// Send the status and headers without a length, then `body` (1 MiB of
    /// 'x' when empty) again and again until the client goes away or the
    /// server stops: a download that never ends.
    bool endless = false;
    /// When set: announce a body of 100,000,000 bytes, send this many of
    /// them ('x'), then nothing more until the server stops: a download
    /// that stalls part way.
    std::optional<std::size_t> stall_after;
    /// How long to wait before answering; a stopping server answers at once.
    std::chrono::milliseconds delay { 0 };
};

/// One frame the scripted WebSocket target sends.
struct Frame {
    enum class Kind { Text, Binary, Close };
    Kind kind = Kind::Text;
    std::string data;
};

/// What the WebSocket target sends in answer to one command; no frames
/// means no answer.
using DevToolsScript = std::function<std::vector<Frame>(const nlohmann::json& command)>;

/// A target that answers like a loaded, settled page whose HTML is `html`.
DevToolsScript settled_page(std::string html);

struct Handshake {
    std::string host;
    bool had_origin = false;
};

class TestServer {
public:
    /// Listens on a free port, or on `port` when it is not 0 (a server that
    /// was stopped and comes back on the same address).
    explicit TestServer(std::uint16_t port = 0);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    /// Serves `response` for requests of `method` to `target` (path and query).
    void route(const std::string& method, const std::string& target, Response response);
    /// Serves `responses` one per request, in order, then the last one for
    /// every later request; replaces a route of the same target.
    void route_sequence(
        const std::string& method, const std::string& target, std::vector<Response> responses);
    /// Serves `response` for requests of `method` to `path` with any query
    /// (or none), where no route of the whole target matches.
    void route_any_query(const std::string& method, const std::string& path, Response response);
    /// WebSocket upgrades of any path are answered by `script`.
    void set_devtools(DevToolsScript script);

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path) const;
    /// "METHOD target" of every request so far, in order.
    std::vector<std::string> requests() const;
    std::vector<Handshake> handshakes() const;
    /// The text of every message the WebSocket target received, in order.
    std::vector<std::string> commands() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

} // namespace fetch_test

} // namespace quorvel
