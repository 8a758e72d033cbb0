#include "test_server.hpp"

#include <fmt/format.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>

namespace quorvel {

namespace fetch_test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

DevToolsScript settled_page(std::string html)
{
    // The page is where the last navigation asked it to go.
    auto navigated = std::make_shared<std::string>("about:blank");
    // The lambda is not mutable, so the shared_ptr is what lets successive calls, and copies of
    // the script, share one navigated URL.
    return [html, navigated](const nlohmann::json& command) -> std::vector<Frame> {
        // Every reply echoes the command's id so the client can match it to its request.
        nlohmann::json reply { { "id", command["id"] } };
        std::string method = command.value("method", "");
        if (method == "Page.navigate")
            *navigated = command["params"].value("url", "");
        if (method == "Runtime.evaluate") {
            std::string expression = command["params"].value("expression", "");
            nlohmann::json value;
            // An expression not listed here gets a null value, still wrapped with type string.
            if (expression == "document.readyState")
                value = "complete";
            else if (expression == "document.documentElement.outerHTML.length")
                value = html.size();
            else if (expression == "[location.href, document.documentElement.outerHTML]")
                value = nlohmann::json::array({ *navigated, html });
            reply["result"] = { { "result", { { "type", "string" }, { "value", value } } } };
        } else {
            // Other methods, Page.navigate included, get an empty result object.
            reply["result"] = nlohmann::json::object();
        }
        return { Frame { Frame::Kind::Text, reply.dump() } };
    };
}

struct TestServer::Impl {
    // All I/O here is done with blocking calls; the context only backs the acceptor and the
    // sockets.
    net::io_context io;
    tcp::acceptor acceptor { io };
    // stopping is read by every thread without the mutex, which is why it is atomic.
    std::atomic<bool> stopping { false };
    std::thread accept_thread;

    mutable std::mutex mutex;
    // Keyed by method and the full target, query included.
    std::map<std::pair<std::string, std::string>, Response> routes;
    // Keyed by method and the target with its query removed.
    std::map<std::pair<std::string, std::string>, Response> path_routes;
    std::map<std::pair<std::string, std::string>, std::deque<Response>> sequences;
    DevToolsScript devtools;
    std::vector<std::string> requests;
    std::vector<Handshake> handshakes;
    std::vector<std::string> commands;
    std::vector<std::thread> workers;
    // Descriptors of live connections, kept so that the destructor can shut them down and unblock
    // their reads.
    std::set<int> open_fds;

    void accept_loop()
    {
        while (!stopping) {
            // Polling with a 50 ms timeout, instead of blocking in accept, lets the loop notice
            // stopping within about 50 ms.
            pollfd p { acceptor.native_handle(), POLLIN, 0 };
            if (poll(&p, 1, 50) <= 0)
                continue;
            beast::error_code ec;
            tcp::socket socket(io);
            acceptor.accept(socket, ec);
            if (ec)
                continue;
            // The worker is added under the mutex because the destructor takes the list of workers
            // under the same mutex.
            std::lock_guard hold(mutex);
            open_fds.insert(socket.native_handle());
            workers.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
        }
    }

    // Called when a connection ends, so the destructor does not shut down a descriptor number that
    // may already have been reused.
    void forget(int fd)
    {
        std::lock_guard hold(mutex);
        open_fds.erase(fd);
    }

    // Holds a connection open until the server is being destroyed, checking every 20 ms.
    void wait_for_stop()
    {
        while (!stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Waits `delay`, or less when the server stops first.
    void wait_or_stop(std::chrono::milliseconds delay)
    {
        const auto until = std::chrono::steady_clock::now() + delay;
        while (!stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The status line and headers of a raw answer whose body follows.
    static std::string raw_head(const Response& response, std::optional<std::size_t> length)
    {
        // The reason phrase is always OK, whatever the status.
        std::string head = fmt::format(
            "HTTP/1.1 {} OK\r\nContent-Type: {}\r\n", response.status, response.content_type);
        if (length)
            head += fmt::format("Content-Length: {}\r\n", *length);
        // Without a Content-Length, Connection: close tells the client that the body ends when the
        // connection does.
        return head + "Connection: close\r\n\r\n";
    }

    // Sends `response.body` (1 MiB of 'x' when empty) until the peer goes
    // or the server stops.
    void send_endless(tcp::socket& socket, const Response& response)
    {
        boost::asio::write(socket, boost::asio::buffer(raw_head(response, std::nullopt)));
        // The client can only stop the stream by closing; the loop ends on a write error or on
        // stop.
        const std::string chunk = response.body.empty() ? std::string(1 << 20, 'x') : response.body;
        beast::error_code ec;
        while (!stopping && !ec)
            boost::asio::write(socket, boost::asio::buffer(chunk), ec);
    }

    void serve(tcp::socket socket)
    {
        int fd = socket.native_handle();
        try {
            beast::flat_buffer buffer;
            for (;;) {
                http::request<http::string_body> request;
                // buffer lives across the loop turns because one read may take in bytes that
                // belong to the next request.
                http::read(socket, buffer, request);
                std::string method(request.method_string());
                std::string target(request.target());
                {
                    std::lock_guard hold(mutex);
                    requests.push_back(method + " " + target);
                }
                // The upgrade hands the socket over for the rest of the connection, so serve
                // returns without doing its own shutdown.
                if (websocket::is_upgrade(request)) {
                    serve_websocket(std::move(socket), request);
                    forget(fd);
                    return;
                }
                Response response;
                {
                    std::lock_guard hold(mutex);
                    auto found = routes.find({ method, target });
                    auto sequence = sequences.find({ method, target });
                    // A sequence takes precedence over routes. Its last response stays and
                    // repeats: responses A and B answer A, B, B, B and so on.
                    if (sequence != sequences.end() && !sequence->second.empty()) {
                        response = sequence->second.front();
                        if (sequence->second.size() > 1)
                            sequence->second.pop_front();
                    } else if (found != routes.end())
                        response = found->second;
                    else if (auto any
                             = path_routes.find({ method, target.substr(0, target.find('?')) });
                             any != path_routes.end())
                        response = any->second;
                    else
                        response = Response { 404, "text/plain", "not found", false };
                }
                // The delay comes before any kind of answer and ends early when the server stops.
                if (response.delay > std::chrono::milliseconds(0))
                    wait_or_stop(response.delay);
                // The request is read but never answered; the connection closes only when the
                // server stops.
                if (response.hang) {
                    wait_for_stop();
                    break;
                }
                if (response.endless) {
                    send_endless(socket, response);
                    break;
                }
                // The head announces 100,000,000 bytes, but only stall_after bytes of x are sent,
                // and the connection is then held open until stop.
                if (response.stall_after) {
                    std::string raw = raw_head(response, std::size_t { 100'000'000 })
                        + std::string(*response.stall_after, 'x');
                    boost::asio::write(socket, boost::asio::buffer(raw));
                    wait_for_stop();
                    break;
                }
                // The head claims 100 more bytes than the body has, and the connection then
                // closes, so the client sees a short body.
                if (response.cut_body) {
                    std::string raw = fmt::format(
                        "HTTP/1.1 {} OK\r\nContent-Type: {}\r\nContent-Length: {}\r\n\r\n{}",
                        response.status, response.content_type, response.body.size() + 100,
                        response.body);
                    boost::asio::write(socket, boost::asio::buffer(raw));
                    break;
                }
                http::response<http::string_body> answer {
                    static_cast<http::status>(response.status), request.version()
                };
                answer.set(http::field::content_type, response.content_type);
                if (!response.location.empty())
                    answer.set(http::field::location, response.location);
                if (!response.content_disposition.empty())
                    answer.set(http::field::content_disposition, response.content_disposition);
                answer.body() = response.body;
                // Keep-alive follows the request, so this loop may serve further requests on the
                // same connection.
                answer.keep_alive(request.keep_alive());
                answer.prepare_payload();
                http::write(socket, answer);
                if (!request.keep_alive())
                    break;
            }
        } catch (const std::exception&) {
            // The peer went away or the server is stopping.
        }
        // Reached at every end of an HTTP connection, whether normal or through an exception.
        forget(fd);
        beast::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    void serve_websocket(tcp::socket socket, const http::request<http::string_body>& request)
    {
        {
            std::lock_guard hold(mutex);
            // Records the Host header and whether an Origin header was sent at all.
            handshakes.push_back(Handshake { std::string(request[http::field::host]),
                request.find(http::field::origin) != request.end() });
        }
        websocket::stream<tcp::socket> ws(std::move(socket));
        ws.accept(request);
        beast::flat_buffer buffer;
        for (;;) {
            ws.read(buffer);
            std::string text = beast::buffers_to_string(buffer.data());
            buffer.consume(buffer.size());
            // Parsing with exceptions turned off yields a discarded value for bad text, and that
            // value is still handed to the script.
            nlohmann::json command = nlohmann::json::parse(text, nullptr, false);
            DevToolsScript script;
            {
                std::lock_guard hold(mutex);
                commands.push_back(text);
                // The script is copied under the mutex, so set_devtools may replace it while a
                // connection is running it.
                script = devtools;
            }
            // Without a script, commands are recorded but never answered.
            if (!script)
                continue;
            for (const auto& frame : script(command)) {
                if (frame.kind == Frame::Kind::Close) {
                    ws.close(websocket::close_code::normal);
                    return;
                }
                // Each frame chooses text or binary mode for its own write.
                ws.text(frame.kind == Frame::Kind::Text);
                ws.write(net::buffer(frame.data));
            }
        }
    }
};

// When port is 0 the system picks a free port; port_ always holds the port that was actually
// bound.
TestServer::TestServer(std::uint16_t port)
    : impl_(std::make_unique<Impl>())
{
    tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(net::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    impl_->accept_thread = std::thread([this] { impl_->accept_loop(); });
}

TestServer::~TestServer()
{
    // Order matters here. Setting stopping ends the accept loop within one poll period, and
    // joining that thread first means no worker can be added after the list is taken.
    impl_->stopping = true;
    impl_->accept_thread.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard hold(impl_->mutex);
        // Wake the workers blocked in a read.
        for (int fd : impl_->open_fds)
            ::shutdown(fd, SHUT_RDWR);
        // The workers are moved out and joined outside the mutex, because each ending worker calls
        // forget, which needs the mutex.
        workers = std::move(impl_->workers);
    }
    for (auto& worker : workers)
        worker.join();
}

void TestServer::route(const std::string& method, const std::string& target, Response response)
{
    std::lock_guard hold(impl_->mutex);
    impl_->routes[{ method, target }] = std::move(response);
}

void TestServer::route_sequence(
    const std::string& method, const std::string& target, std::vector<Response> responses)
{
    std::lock_guard hold(impl_->mutex);
    // Erasing the exact route means an empty list leaves an empty deque, so the pair falls through
    // to path routes or to 404.
    impl_->routes.erase({ method, target });
    impl_->sequences[{ method, target }] = std::deque<Response>(responses.begin(), responses.end());
}

void TestServer::route_any_query(
    const std::string& method, const std::string& path, Response response)
{
    std::lock_guard hold(impl_->mutex);
    impl_->path_routes[{ method, path }] = std::move(response);
}

void TestServer::set_devtools(DevToolsScript script)
{
    std::lock_guard hold(impl_->mutex);
    impl_->devtools = std::move(script);
}

// path is appended as it is, so it needs its leading slash.
std::string TestServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy made under the mutex: a snapshot taken at the time of the call.
std::vector<std::string> TestServer::requests() const
{
    std::lock_guard hold(impl_->mutex);
    return impl_->requests;
}

std::vector<Handshake> TestServer::handshakes() const
{
    std::lock_guard hold(impl_->mutex);
    return impl_->handshakes;
}

std::vector<std::string> TestServer::commands() const
{
    std::lock_guard hold(impl_->mutex);
    return impl_->commands;
}

} // namespace fetch_test

} // namespace quorvel
