/*
 * Tests the DevTools WebSocket client against a local TestServer whose scripted handler answers
 * each received command with a list of frames. The fixture connects to a page path on the server's
 * port and keeps next_id. cdp_call and cdp_evaluate take next_id by reference and advance it by
 * one for every command they send, including the commands that close dialogs. The server's
 * commands() and requests() record, in order, what the client sent, so tests compare exact JSON
 * text and counts. The tests also check which incoming frames a call takes as its reply, error and
 * timeout outcomes, a closed socket, a large delayed reply, connect failures and loopback_request.
 */
#include "fetch/devtools.hpp"
#include "fetch/loopback_http.hpp"

#include "support/expect_error.hpp"
#include "support/test_server.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace quorvel::fetch {

using namespace fetch_test;
using namespace std::chrono_literals;
using fetch::DevToolsConnection;

namespace {

// Builds a success reply that echoes the command's id, the only field the client uses to match a
// reply to its call.
nlohmann::json reply(const nlohmann::json& command, nlohmann::json result)
{
    return { { "id", command["id"] }, { "result", std::move(result) } };
}

// Wraps a JSON message as one text frame holding its dumped string.
Frame text(const nlohmann::json& message)
{
    return Frame { Frame::Kind::Text, message.dump() };
}

class DevTools : public ::testing::Test {
protected:
    // A failed connect is recorded as a test failure, but nullptr is still returned so that each
    // test can stop on its own ASSERT_TRUE.
    std::unique_ptr<DevToolsConnection> connect()
    {
        auto socket = fetch::connect_devtools(
            fmt::format("ws://127.0.0.1:{}/devtools/page/ABC", server.port()), 5s);
        EXPECT_OK(socket);
        return socket ? std::move(*socket) : nullptr;
    }

    TestServer server;
    // The id for the next command. Tests set it before a call and read it afterwards to count how
    // many commands the call sent.
    std::uint64_t next_id = 1;
};

} // namespace

TEST_F(DevTools, handshake_names_the_loopback_host_and_sends_no_origin)
{
    // Every command gets an empty result, so Page.enable succeeds and the handshake is recorded.
    server.set_devtools([](const nlohmann::json& c) { return std::vector { text(reply(c, {})) }; });
    auto socket = connect();
    ASSERT_TRUE(socket);
    ASSERT_TRUE(fetch::cdp_call(*socket, next_id, "Page.enable", nlohmann::json::object(), 5s));
    auto handshakes = server.handshakes();
    ASSERT_EQ(handshakes.size(), 1u);
    // The Host header must carry the loopback address together with the port.
    EXPECT_EQ(handshakes[0].host, fmt::format("127.0.0.1:{}", server.port()));
    EXPECT_FALSE(handshakes[0].had_origin);
    EXPECT_EQ(server.requests().back(), "GET /devtools/page/ABC");
}

TEST_F(DevTools, command_text_and_ids_continue_across_calls)
{
    server.set_devtools([](const nlohmann::json& c) { return std::vector { text(reply(c, {})) }; });
    auto socket = connect();
    ASSERT_TRUE(socket);
    // Starting at 7, the two calls send ids 7 and 8 and leave next_id at 9.
    next_id = 7;
    ASSERT_TRUE(
        fetch::cdp_call(*socket, next_id, "Page.navigate", { { "url", "http://a/b?c=1" } }, 5s));
    ASSERT_TRUE(fetch::cdp_evaluate(*socket, next_id, "1+1", 5s));
    EXPECT_EQ(next_id, 9u);
    auto commands = server.commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(
        commands[0], R"({"id":7,"method":"Page.navigate","params":{"url":"http://a/b?c=1"}})");
    // cdp_evaluate sends Runtime.evaluate and always asks for returnByValue true.
    EXPECT_EQ(commands[1],
        R"({"id":8,"method":"Runtime.evaluate","params":{"expression":"1+1","returnByValue":true}})");
}

// Everything that is not the reply to the command is skipped: events,
// replies to other ids, text that is not JSON or not an object, binary
// frames (even one that looks like the reply), ids of the wrong kind.
TEST_F(DevTools, call_skips_every_message_that_is_not_its_reply)
{
    // Only the last frame is accepted. Its result {ok:5} differs from every earlier frame's
    // result, so the check shows which frame the call returned.
    server.set_devtools([](const nlohmann::json& c) {
        std::uint64_t id = c["id"];
        return std::vector<Frame> {
            text({ { "method", "Page.frameNavigated" }, { "params", { { "frame", {} } } } }),
            text({ { "id", id + 100 }, { "result", { { "wrong", true } } } }),
            Frame { Frame::Kind::Text, "not json {" },
            Frame { Frame::Kind::Text, "[1,2,3]" },
            Frame { Frame::Kind::Binary, nlohmann::json { { "id", id }, { "result", 1 } }.dump() },
            text({ { "id", std::to_string(id) }, { "result", 2 } }),
            text({ { "id", -static_cast<std::int64_t>(id) }, { "result", 3 } }),
            text({ { "id", static_cast<double>(id) + 0.5 }, { "result", 4 } }),
            text({ { "id", id }, { "result", { { "ok", 5 } } } }),
        };
    });
    auto socket = connect();
    ASSERT_TRUE(socket);
    auto result = fetch::cdp_call(*socket, next_id, "X.y", nlohmann::json::object(), 5s);
    ASSERT_OK(result);
    EXPECT_EQ(*result, (nlohmann::json { { "ok", 5 } }));
}

TEST_F(DevTools, reply_outcomes)
{
    // When value is nullopt the call must fail with exactly the text in error. Otherwise it must
    // succeed with value, and error goes unused.
    struct Case {
        const char* name;
        std::function<std::vector<Frame>(const nlohmann::json&)> script;
        std::optional<nlohmann::json> value; // nullopt: an error
        std::string error;
    };
    const Case cases[] = {
        { "error member",
            [](const nlohmann::json& c) {
                return std::vector { text({ { "id", c["id"] },
                    { "error", { { "code", -32000 }, { "message", "Cannot navigate" } } } }) };
            },
            std::nullopt, R"(CDP 오류: {"code":-32000,"message":"Cannot navigate"})" },
        { "no result member",
            [](const nlohmann::json& c) {
                // A reply with the right id but no result member succeeds with a null JSON value,
                // not an error.
                return std::vector { text({ { "id", c["id"] } }) };
            },
            nlohmann::json(), "" },
        { "no reply at all", [](const nlohmann::json&) { return std::vector<Frame> {}; },
            std::nullopt, "CDP 응답 타임아웃" },
        { "only noise until the deadline",
            [](const nlohmann::json&) {
                // Events keep arriving without a reply, so the call runs until its 1s deadline and
                // times out.
                return std::vector { text({ { "method", "Page.loadEventFired" } }) };
            },
            std::nullopt, "CDP 응답 타임아웃" },
    };
    for (const auto& c : cases) {
        server.set_devtools(c.script);
        // A fresh connection is made for each case after its script replaces the server's handler.
        auto socket = connect();
        ASSERT_TRUE(socket);
        // The short 1s limit keeps the two timeout cases quick.
        auto result = fetch::cdp_call(*socket, next_id, "X.y", nlohmann::json::object(), 1s);
        if (c.value) {
            ASSERT_OK(result) << c.name;
            EXPECT_EQ(*result, *c.value) << c.name;
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_ERROR(result, c.error) << c.name;
        }
    }
}

TEST_F(DevTools, closed_socket_fails_the_call_at_once)
{
    server.set_devtools([](const nlohmann::json&) {
        // The server answers the first command with a Close frame.
        return std::vector { Frame { Frame::Kind::Close, "" } };
    });
    auto socket = connect();
    ASSERT_TRUE(socket);
    // A receive failure, not the reply deadline, ends the call.
    auto result = fetch::cdp_call(*socket, next_id, "X.y", nlohmann::json::object(), 10s);
    EXPECT_ERROR_STARTS_WITH(result, "CDP 수신 실패: ");
    // The next command cannot be sent any more, and says so.
    auto again = fetch::cdp_call(*socket, next_id, "X.y", nlohmann::json::object(), 1s);
    // Only failure is checked here. The error text of this second call is not compared.
    ASSERT_FALSE(again.has_value());
}

// The reply arrives after several read slices, and is larger than any
// single socket read: the pending read survives its slices.
TEST_F(DevTools, slow_large_reply_is_read_across_slices)
{
    // A 5 MiB payload, returned as the evaluate's string value.
    const std::string big(5 * 1024 * 1024, 'q');
    server.set_devtools([&](const nlohmann::json& c) {
        // The lambda captures big by reference. big lives until the test body ends, which is after
        // the call completes.
        std::this_thread::sleep_for(700ms);
        return std::vector { text(
            reply(c, { { "result", { { "type", "string" }, { "value", big } } } })) };
    });
    auto socket = connect();
    ASSERT_TRUE(socket);
    // The reply takes several read slices; the call's own limit is generous,
    // since a busy machine may take seconds to move 5 MiB.
    auto value = fetch::cdp_evaluate(*socket, next_id, "document.documentElement.outerHTML", 60s);
    ASSERT_OK(value);
    // cdp_evaluate returns the inner result.value, here the string, so its length can be compared
    // with big.
    EXPECT_EQ(value->get<std::string>().size(), big.size());
}

TEST_F(DevTools, evaluate_gives_null_for_a_script_exception_or_a_missing_value)
{
    // A reply that carries exceptionDetails and a result with no value member. cdp_evaluate turns
    // this into a successful null, not an error.
    server.set_devtools([](const nlohmann::json& c) {
        return std::vector { text(reply(c,
            { { "result", { { "type", "object" }, { "subtype", "error" } } },
                { "exceptionDetails", { { "text", "Uncaught" } } } })) };
    });
    auto socket = connect();
    ASSERT_TRUE(socket);
    auto value = fetch::cdp_evaluate(*socket, next_id, "throw 1", 5s);
    ASSERT_OK(value);
    EXPECT_TRUE(value->is_null());
}

TEST_F(DevTools, connect_fails_without_a_listener_or_with_a_bad_url)
{
    // A port that was just free: the server's own, once it is gone.
    std::uint16_t port;
    {
        // Declared in an inner scope so that the server is destroyed at the closing brace and its
        // port is left unused.
        TestServer gone;
        port = gone.port();
    }
    auto refused
        = fetch::connect_devtools(fmt::format("ws://127.0.0.1:{}/devtools/page/x", port), 2s);
    EXPECT_FALSE(refused.has_value());
    // A non-ws scheme is rejected.
    EXPECT_FALSE(fetch::connect_devtools("http://127.0.0.1:1/x", 2s).has_value());
    // A ws URL without a port is also rejected.
    EXPECT_FALSE(fetch::connect_devtools("ws://127.0.0.1/x", 2s).has_value());
}

// loopback_request returns the body on 200. The /nothing path has no route, and /slow is the route
// that outlasts its 300ms limit.
TEST(loopback_request, body_error_status_and_timeout)
{
    TestServer server;
    server.route("GET", "/json/list", Response { 200, "application/json", "[]", false });
    server.route("PUT", "/json/new?about:blank", Response { 200, "application/json", "{}", false });
    server.route("GET", "/slow", Response { 200, "text/plain", "", true });

    auto list = fetch::loopback_request("GET", server.port(), "/json/list", 5s);
    ASSERT_OK(list);
    EXPECT_EQ(*list, "[]");
    auto created = fetch::loopback_request("PUT", server.port(), "/json/new?about:blank", 5s);
    ASSERT_OK(created);
    EXPECT_EQ(*created, "{}");
    // The second request is recorded as method plus target, query included.
    EXPECT_EQ(server.requests().at(1), "PUT /json/new?about:blank");

    auto missing = fetch::loopback_request("GET", server.port(), "/nothing", 5s);
    ASSERT_FALSE(missing.has_value());
    // The unrouted path fails with an error text containing the 404 status, and its kind is Other.
    EXPECT_ERROR_THAT(missing, testing::HasSubstr("404"));
    EXPECT_EQ(missing.error().kind(), ErrorKind::Other);

    auto slow = fetch::loopback_request("GET", server.port(), "/slow", 300ms);
    ASSERT_FALSE(slow.has_value());
    // Matching "imed out" accepts either a capital or a lowercase T.
    EXPECT_ERROR_THAT(slow, testing::HasSubstr("imed out"));
    EXPECT_EQ(slow.error().kind(), ErrorKind::Other);
}

// A dialog holds the reply back until it is closed: each opening is answered
// at once, under the next ids, a dialog before leaving the page accepted.
TEST_F(DevTools, call_closes_each_javascript_dialog_as_it_opens)
{
    // Shared pointers keep the counters alive and shared across every copy of the handler the
    // server may call.
    auto pending = std::make_shared<std::uint64_t>(0);
    auto handled = std::make_shared<int>(0);
    server.set_devtools([pending, handled](const nlohmann::json& c) {
        auto opening = [](const char* type) {
            return text({ { "method", "Page.javascriptDialogOpening" },
                { "params", { { "type", type }, { "message", "?" }, { "url", "http://a/" } } } });
        };
        // Each dialog-closing command is answered at once. After the third one, the reply to the
        // stored original command is also sent.
        if (c["method"] == "Page.handleJavaScriptDialog") {
            std::vector<Frame> frames { text(reply(c, {})) };
            if (++*handled == 3)
                frames.push_back(text({ { "id", *pending }, { "result", { { "done", true } } } }));
            return frames;
        }
        *pending = c["id"];
        return std::vector { opening("alert"), opening("beforeunload"), opening("prompt") };
    });
    auto socket = connect();
    ASSERT_TRUE(socket);
    // The original command takes id 4, the three dialog closings take 5, 6 and 7, and next_id ends
    // at 8.
    next_id = 4;
    auto result
        = fetch::cdp_call(*socket, next_id, "Runtime.evaluate", { { "expression", "1" } }, 5s);
    ASSERT_OK(result);
    EXPECT_EQ(*result, (nlohmann::json { { "done", true } }));
    EXPECT_EQ(next_id, 8u);
    auto commands = server.commands();
    ASSERT_EQ(commands.size(), 4u);
    // alert and prompt are dismissed with accept false, while beforeunload gets accept true.
    EXPECT_EQ(commands[1],
        R"({"id":5,"method":"Page.handleJavaScriptDialog","params":{"accept":false}})");
    EXPECT_EQ(
        commands[2], R"({"id":6,"method":"Page.handleJavaScriptDialog","params":{"accept":true}})");
    EXPECT_EQ(commands[3],
        R"({"id":7,"method":"Page.handleJavaScriptDialog","params":{"accept":false}})");
}

} // namespace quorvel::fetch
