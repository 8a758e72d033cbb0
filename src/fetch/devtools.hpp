#pragma once
// The DevTools protocol client: one command at a time over a WebSocket
// connection to a page target, each reply awaited before the next command.

#include "core/limits.hpp"
#include "core/result.hpp"
#include "fetch/render_stopped.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace quorvel::fetch {

/// How long one read waits before it gives control back; a read that ran
/// out of time stays pending and continues with the next read.
inline constexpr std::chrono::milliseconds kReadSlice { 200 };

/// The largest message accepted from the browser (a whole document): the
/// same limit as for every page the program reads.
inline constexpr std::size_t kMaxMessageBytes = kMaxPageBytes;

struct DevToolsMessage {
    enum class Kind {
        Text, // a complete text message, in `text`
        Other, // a binary message
        TimedOut, // nothing arrived within one read slice
    };
    Kind kind = Kind::TimedOut;
    std::string text;
};

/// A message connection to one DevTools target.
class DevToolsConnection {
public:
    virtual ~DevToolsConnection() = default;
    /// Sends one text message; the error holds the transport's description.
    virtual Result<void> send_text(const std::string& text) = 0;
    /// Waits up to one read slice for the next message. Control frames are
    /// answered inside; a closed or broken connection is an error holding
    /// the transport's description.
    virtual Result<DevToolsMessage> read_message() = 0;
};

/// Connects to a DevTools WebSocket URL ("ws://127.0.0.1:PORT/devtools/…"),
/// handshaking with Host set to the URL's host and port and without an
/// Origin header. Gives up after `timeout`.
Result<std::unique_ptr<DevToolsConnection>> connect_devtools(
    std::string_view ws_url, std::chrono::milliseconds timeout);

/// Sends the command {"id", "method", "params"} with the id `next_id` (then
/// increments it) and returns the "result" of its reply (null when the reply
/// has none). Every other message is skipped, except that each
/// Page.javascriptDialogOpening event (sent once Page.enable ran) is answered
/// at once with Page.handleJavaScriptDialog under the next id: accept false,
/// true for a "beforeunload" dialog. Errors: "CDP 전송 실패: {}",
/// "CDP 응답 타임아웃", "CDP 수신 실패: {}", "CDP 오류: {}", and
/// kRenderStoppedMessage once `stop` reads true between two read slices.
Result<nlohmann::json> cdp_call(DevToolsConnection& socket, std::uint64_t& next_id,
    std::string_view method, const nlohmann::json& params, std::chrono::seconds timeout,
    const std::atomic<bool>* stop = nullptr);

/// Evaluates `expression` in the page (Runtime.evaluate, returnByValue) and
/// returns its value, null when there is none (a script exception included).
Result<nlohmann::json> cdp_evaluate(DevToolsConnection& socket, std::uint64_t& next_id,
    std::string_view expression, std::chrono::seconds timeout,
    const std::atomic<bool>* stop = nullptr);

} // namespace quorvel::fetch
