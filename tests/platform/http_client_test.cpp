// The one HTTP client against a server on 127.0.0.1: the caller's size
// limit, a receiver that throws, statuses of 400 and above, a stop under way
// and the streamed body.

#include "platform/http_client.hpp"

#include "support/test_server.hpp"
#include "support/wait_until.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <new>
#include <thread>

namespace quorvel::platform {

using fetch_test::Response;
using fetch_test::TestServer;

TEST(http_request, returns_the_body_and_sends_the_method)
{
    TestServer server;
    server.route("GET", "/a", Response { 200, "text/plain", "first" });
    server.route("PUT", "/b", Response { 200, "text/plain", "second" });
    auto a = http_request(HttpRequest { .url = server.url("/a") });
    ASSERT_TRUE(a) << a.error().message();
    EXPECT_EQ(*a, "first");
    auto b
        = http_request(HttpRequest { .url = server.url("/b"), .method = "PUT", .no_proxy = true });
    ASSERT_TRUE(b) << b.error().message();
    EXPECT_EQ(*b, "second");
    EXPECT_EQ(server.requests(), (std::vector<std::string> { "GET /a", "PUT /b" }));
}

TEST(http_request, a_status_of_400_or_above_is_a_failed_transfer_with_its_status)
{
    TestServer server;
    server.route("GET", "/gone", Response { 404, "text/plain", "no" });
    auto r = http_request(HttpRequest { .url = server.url("/gone") });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Other);
    EXPECT_EQ(r.error().http_status(), 404);
    EXPECT_FALSE(r.error().message().empty());
}

TEST(http_request, a_body_beyond_the_limit_ends_the_transfer)
{
    TestServer server;
    server.route("GET", "/big", Response { 200, "text/plain", std::string(10'000, 'x') });
    struct Case {
        std::size_t limit;
        bool ok;
    } cases[] = { { 10'000, true }, { 9'999, false }, { 0, false } };
    for (const auto& c : cases) {
        auto r = http_request(HttpRequest { .url = server.url("/big"), .body_limit = c.limit });
        EXPECT_EQ(r.has_value(), c.ok) << c.limit;
        if (!r) {
            EXPECT_EQ(r.error().kind(), ErrorKind::BodyTooLarge) << c.limit;
            EXPECT_EQ(r.error().http_status(), 200) << c.limit;
        }
    }
}

// An exception of the receiver (memory ran out) must not unwind through
// libcurl's C frames: it ends the transfer as a failure.
TEST(http_request, a_receiver_that_throws_fails_the_request_without_unwinding_through_curl)
{
    TestServer server;
    server.route("GET", "/x", Response { 200, "text/plain", "body" });
    auto r = http_request(HttpRequest { .url = server.url("/x"),
        .on_body = [](std::string_view) -> bool { throw std::bad_alloc(); } });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::OutOfMemory);
    EXPECT_EQ(r.error().http_status(), 200);
}

TEST(http_request, a_streamed_body_arrives_in_pieces_and_is_not_kept)
{
    TestServer server;
    const std::string body(300'000, 'y');
    server.route("GET", "/file", Response { 200, "application/octet-stream", body });
    std::string streamed;
    auto r = http_request(
        HttpRequest { .url = server.url("/file"), .on_body = [&](std::string_view piece) {
                         streamed.append(piece);
                         return true;
                     } });
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, "");
    EXPECT_EQ(streamed, body);

    auto refused = http_request(HttpRequest {
        .url = server.url("/file"), .on_body = [](std::string_view) { return false; } });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::BodyRefused);
}

// A request that the server holds ends when the caller asks it to stop,
// long before its own time limit.
TEST(http_request, a_stop_ends_a_held_request)
{
    TestServer server;
    server.route("GET", "/held", Response { .hang = true });
    std::atomic<bool> stop { false };
    std::optional<Result<std::string>> result;
    std::thread request([&] {
        result = http_request(HttpRequest { .url = server.url("/held"),
            .timeout = std::chrono::hours(1),
            .stop_requested = [&] { return stop.load(); } });
    });
    ASSERT_TRUE(test_support::wait_until(
        [&] { return !server.requests().empty(); }, std::chrono::minutes(1), "the request"));
    stop = true;
    request.join();
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().kind(), ErrorKind::Stopped);
}

TEST(http_request, a_closed_port_fails_before_any_status)
{
    std::string url;
    {
        TestServer gone;
        url = gone.url("/x");
    }
    auto r = http_request(HttpRequest { .url = url, .timeout = std::chrono::seconds(30) });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Other);
    EXPECT_EQ(r.error().http_status(), 0);
}

// A body that breaks off after its status and a first piece is a failed
// body; a request the server holds past the time limit is a time-out, body
// or not.
TEST(http_request, a_broken_off_body_and_the_time_limit_are_told_apart)
{
    TestServer server;
    server.route("GET", "/cut",
        Response { .status = 200, .content_type = "text/plain", .body = "part", .cut_body = true });
    server.route("GET", "/held", Response { .hang = true });
    struct Case {
        const char* path;
        ErrorKind kind;
        long status;
    } cases[] = {
        { "/cut", ErrorKind::BodyFailed, 200 },
        { "/held", ErrorKind::TimedOut, 0 },
    };
    for (const auto& c : cases) {
        auto r = http_request(
            HttpRequest { .url = server.url(c.path), .timeout = std::chrono::milliseconds(300) });
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error().kind(), c.kind) << c.path;
        EXPECT_EQ(r.error().http_status(), c.status) << c.path;
        EXPECT_FALSE(r.error().message().empty()) << c.path;
    }
}

} // namespace quorvel::platform
