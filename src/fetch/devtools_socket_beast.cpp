// The WebSocket transport of the DevTools client. Boost.Beast lives in this
// file alone: it is expensive to compile.
//
// Every operation is asynchronous and driven by io_context::run_for in
// bounded slices, because blocking Beast calls cannot time out. A read that
// outlives its slice stays pending and completes in a later slice.

#include "fetch/devtools.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <optional>

namespace quorvel::fetch {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

struct WsUrl {
    std::string host;
    std::string port;
    std::string target;
};

std::optional<WsUrl> split_ws_url(std::string_view url)
{
    constexpr std::string_view scheme = "ws://";
    if (!url.starts_with(scheme))
        return std::nullopt;
    url.remove_prefix(scheme.size());
    std::size_t slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    std::string target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == authority.size())
        return std::nullopt;
    std::string_view port = authority.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return WsUrl { std::string(authority.substr(0, colon)), std::string(port), target };
}

class BeastConnection final : public DevToolsConnection {
public:
    // `io_` is declared before the resolver and the stream that are bound to it, so it is built
    // first and destroyed last.
    BeastConnection()
        : resolver_(io_)
        , ws_(io_)
    { }

    ~BeastConnection() override
    {
        // Cancel whatever is pending and let the handlers finish before the
        // members they refer to go away. No close message is sent.
        resolver_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        // restart clears the stopped state an earlier run_for may have left. The 500 ms bound
        // keeps a handler that never finishes from holding up the destructor.
        io_.restart();
        io_.run_for(std::chrono::milliseconds(500));
    }

    Result<void> connect(const WsUrl& url, std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        // The handlers write to members only: one that completes after a
        // timeout (during the destructor's clean-up) must not touch a dead
        // stack frame.
        host_header_ = url.host + ":" + url.port;
        target_ = url.target;
        // The steps run as a chain: resolve, then TCP connect, then handshake. The first error
        // skips the rest, so finish_connect runs once, with that error or with the handshake's
        // result.
        resolver_.async_resolve(
            url.host, url.port, [this](beast::error_code ec, tcp::resolver::results_type results) {
                if (ec) {
                    finish_connect(ec);
                    return;
                }
                beast::get_lowest_layer(ws_).async_connect(
                    results, [this](beast::error_code ec2, tcp::endpoint) {
                        if (ec2) {
                            finish_connect(ec2);
                            return;
                        }
                        ws_.async_handshake(host_header_, target_,
                            [this](beast::error_code ec3) { finish_connect(ec3); });
                    });
            });
        if (!drive_until(connect_done_, deadline)) {
            // The cancel only reaches a pending resolve; a pending connect or handshake is ended
            // by the destructor's socket close. broken_ makes every later send or read refuse at
            // once.
            resolver_.cancel();
            broken_ = true;
            return fail("timed out");
        }
        if (connect_error_)
            return fail(connect_error_.message());
        // These are set only after a successful handshake. A larger incoming message fails its
        // read with an error, and every write goes out as a text frame.
        ws_.read_message_max(kMaxMessageBytes);
        ws_.text(true);
        return {};
    }

    Result<void> send_text(const std::string& text) override
    {
        if (broken_)
            return fail("connection unusable after a timeout");
        write_done_ = false;
        // async_write needs its buffer to live until the handler runs, even past a timeout, so the
        // bytes are kept in a member rather than in the caller's string.
        outgoing_ = text;
        ws_.async_write(net::buffer(outgoing_), [this](beast::error_code ec, std::size_t) {
            write_error_ = ec;
            write_done_ = true;
        });
        if (!drive_until(write_done_, Clock::now() + kWriteTimeout)) {
            // The timed-out write stays pending. Marking the stream broken keeps a second write
            // from starting while it is still outstanding.
            broken_ = true;
            return fail("timed out");
        }
        if (write_error_)
            return fail(write_error_.message());
        return {};
    }

    Result<DevToolsMessage> read_message() override
    {
        if (broken_)
            return fail("connection unusable after a timeout");
        // Only one async_read is outstanding at a time. A read left by an earlier call that ran
        // out of time is continued here, not restarted, so no message is lost between slices.
        if (!read_pending_) {
            read_pending_ = true;
            read_done_ = false;
            ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
                read_error_ = ec;
                read_done_ = true;
            });
        }
        if (!read_done_) {
            io_.restart();
            io_.run_for(kReadSlice);
        }
        if (!read_done_)
            return DevToolsMessage { DevToolsMessage::Kind::TimedOut, {} };
        read_pending_ = false;
        if (read_error_)
            return fail(read_error_.message());
        DevToolsMessage message;
        // got_text describes the message just read. consume empties the buffer so the next read
        // starts clean.
        message.kind = ws_.got_text() ? DevToolsMessage::Kind::Text : DevToolsMessage::Kind::Other;
        if (message.kind == DevToolsMessage::Kind::Text)
            message.text = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        return message;
    }

private:
    static constexpr std::chrono::seconds kWriteTimeout { 10 };

    // Runs handlers until `done` or the deadline; false at the deadline.
    [[nodiscard]] bool drive_until(const bool& done, Clock::time_point deadline)
    {
        // Each run lasts at most one read slice or the time left. With 450 ms to the deadline, the
        // runs are 200, 200 and 50 ms before the loop returns false.
        while (!done) {
            auto now = Clock::now();
            if (now >= deadline)
                return false;
            io_.restart();
            io_.run_for(std::min<Clock::duration>(deadline - now, kReadSlice));
        }
        return true;
    }

    void finish_connect(beast::error_code ec)
    {
        connect_error_ = ec;
        connect_done_ = true;
    }

    net::io_context io_;
    tcp::resolver resolver_;
    websocket::stream<beast::tcp_stream> ws_;
    std::string host_header_;
    std::string target_;
    bool connect_done_ = false;
    beast::error_code connect_error_;
    bool write_done_ = false;
    beast::error_code write_error_;
    beast::flat_buffer buffer_;
    std::string outgoing_;
    bool read_pending_ = false;
    bool read_done_ = false;
    bool broken_ = false;
    beast::error_code read_error_;
};

} // namespace

Result<std::unique_ptr<DevToolsConnection>> connect_devtools(
    std::string_view ws_url, std::chrono::milliseconds timeout)
{
    auto url = split_ws_url(ws_url);
    if (!url)
        return fail_fmt("not a ws:// URL with a port: {}", ws_url);
    // The object lives on the heap because the handlers capture `this`, and it must not move while
    // operations are pending.
    auto connection = std::make_unique<BeastConnection>();
    // An exception from the connect sequence becomes an error result, and the connection's
    // destructor still runs its clean-up.
    try {
        TRY_VOID(connection->connect(*url, timeout));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return std::unique_ptr<DevToolsConnection>(std::move(connection));
}

} // namespace quorvel::fetch
