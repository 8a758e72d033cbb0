// The daily usage ping against a local server.

#include "update/usage_ping.hpp"

#include "core/version.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "support/wait_until.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <thread>

namespace quorvel::update {

namespace fs = std::filesystem;
using fetch_test::Response;
using fetch_test::TestServer;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

// The install id stored by the ping tests and expected in the routed ping query.
constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::int64_t now_secs()
{
    // Wall-clock seconds since 1970, used to bound the time a successful ping records.
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The text form of a version-4 UUID: lower-case hex, hyphens after the 8th,
// 12th, 16th and 20th digit, version digit 4, variant digit 8 to b.
bool is_uuid_v4(std::string_view id)
{
    if (id.size() != 36)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        bool hex = (id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f');
        if (hyphen ? id[i] != '-' : !hex)
            return false;
    }
    // Index 14 is the version digit and index 19 the variant digit, both counted with the hyphens
    // included.
    return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

std::string ping_target(std::string_view id)
{
    // The exact query a ping sends; "1.6.1" must equal the kRunningVersion the tests pass, or no
    // route matches.
    return fmt::format("{}?v=1.6.1&id={}&os=linux", kPingPath, id);
}

} // namespace

// Letters, digits and "-._~" are kept; every other byte becomes "%" plus two upper-case hex
// digits, so the three-byte UTF-8 "등" gives three escapes.
TEST(percent_encode, keeps_unreserved_characters_only)
{
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        { "1.6.1", "1.6.1" },
        { "a b", "a%20b" },
        { "Az09-._~", "Az09-._~" },
        { "&=?/%+", "%26%3D%3F%2F%25%2B" },
        { "등", "%EB%93%B1" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent_encode(c.text), c.encoded) << c.text;
}

// Due when there is no readable last time, or when now minus the last time is at least 86,400:
// 1,700,000,000 − 1,699,913,600 = 86,400 is due, one second later is not. A future time waits a
// full day past itself: 1,700,000,100 + 86,400 = now + 86,500. A negative clock is never due.
TEST(usage_ping_due, once_a_day_after_the_last_success)
{
    const std::int64_t now = 1'700'000'000;
    struct Case {
        const char* last_ping; // nullptr: no file
        std::int64_t now;
        bool due;
    } cases[] = {
        { nullptr, now, true }, { "1699913600", now, true }, // exactly 86,400 seconds
        { "1699913601", now, false }, // one second short
        { " 1699913600\n", now, true }, // blanks around
        { "1700000100", now, false }, // in the future
        { "1700000100", now + 86'500, true }, { "garbage", now, true }, { "12 34", now, true },
        { "-5", now, true }, { "", now, true }, { nullptr, -1, false }, // a clock before 1970
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.last_ping)
            write_file(dir / "last_ping", c.last_ping);
        EXPECT_EQ(usage_ping_due(dir.path(), c.now), c.due)
            << (c.last_ping ? c.last_ping : "-") << " at " << c.now;
    }
}

TEST(install_id, a_stored_id_is_trimmed_and_kept_else_a_new_one_is_written)
{
    TempDir dir;
    const fs::path data = dir / "data";
    write_file(data / "install_id", std::string("  ") + kId + "\n");
    // The stored id is returned trimmed, but the file is not rewritten.
    EXPECT_EQ(load_or_make_install_id(data), kId);
    EXPECT_EQ(read_file(data / "install_id"), std::string("  ") + kId + "\n");

    // An empty or blank file gets a fresh version-4 id, written without surrounding whitespace.
    for (const char* stored : { "", " \n" }) {
        write_file(data / "install_id", stored);
        std::string id = load_or_make_install_id(data);
        EXPECT_TRUE(is_uuid_v4(id)) << id;
        EXPECT_EQ(read_file(data / "install_id"), id);
    }
    // A missing data folder is created for it.
    std::string fresh = load_or_make_install_id(dir / "new" / "data");
    EXPECT_EQ(read_file(dir / "new" / "data" / "install_id"), fresh);
    // Separate folders get separate fresh ids.
    EXPECT_NE(fresh, load_or_make_install_id(dir / "other"));
}

TEST(send_usage_ping, records_the_time_only_on_success)
{
    TestServer server;
    server.route("GET", ping_target(kId), Response { 204, "text/plain", "" });
    server.route("GET", ping_target("refused"), Response { 503, "text/plain", "busy" });
    server.route("GET", ping_target("slow"), Response { .hang = true });
    TempDir dir;
    PingSettings settings { .data_folder = dir / "data",
        .ping_url = server.url(std::string(kPingPath)),
        .timeout = std::chrono::milliseconds(20'000) };

    // A 503, a hung request and an id with no route all fail, and the last ping time stays
    // unchanged.
    for (const char* id : { "refused", "slow", "unknown" }) {
        write_file(dir / "data" / "last_ping", "12345");
        // A short limit only where the server never answers.
        PingSettings these = settings;
        if (std::string_view(id) == "slow")
            these.timeout = std::chrono::milliseconds(300);
        EXPECT_FALSE(send_usage_ping(these, kRunningVersion, id)) << id;
        EXPECT_EQ(read_file(dir / "data" / "last_ping"), "12345") << id;
    }

    // The data folder is removed first, so the successful ping must create it to record its time.
    fs::remove_all(dir / "data");
    std::int64_t before = now_secs();
    EXPECT_TRUE(send_usage_ping(settings, kRunningVersion, kId));
    std::int64_t recorded = std::stoll(read_file(dir / "data" / "last_ping"));
    // The recorded time falls between the clock readings taken before and after the call.
    EXPECT_GE(recorded, before);
    EXPECT_LE(recorded, now_secs());
    EXPECT_EQ(server.requests().back(), "GET " + ping_target(kId));
}

TEST(usage_ping_at_start, pings_from_its_own_thread_when_due)
{
    TestServer server;
    server.route("GET", ping_target(kId), Response { 200, "text/plain", "ok" });
    TempDir dir;
    write_file(dir / "install_id", std::string(kId) + "\n");
    PingSettings settings { .data_folder = dir.path(),
        .ping_url = server.url(std::string(kPingPath)) };

    ThreadOwner owner;
    // True means a thread was started; the call returns before the ping is done.
    ASSERT_TRUE(usage_ping_at_start(settings, owner));
    // The ping runs on its own thread: wait for its result.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return fs::exists(dir / "last_ping"); }, std::chrono::minutes(1), "last_ping"));
    EXPECT_EQ(server.requests(), std::vector<std::string> { "GET " + ping_target(kId) });

    // Not due again the same day: no thread, no request.
    EXPECT_FALSE(usage_ping_at_start(settings, owner));
    EXPECT_EQ(server.requests().size(), 1u);
}

// True while this process has a thread of that name.
static bool has_thread(std::string_view wanted)
{
    // Each entry under /proc/self/task is one thread of this process; its "comm" file holds the
    // name followed by a newline.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name = read_file(task.path() / "comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        if (name == wanted)
            return true;
    }
    return false;
}

TEST(usage_ping_at_start, the_ping_runs_on_the_thread_telemetry_ping)
{
    TempDir dir;
    ThreadOwner owner;
    {
        TestServer server;
        server.route("GET", ping_target(kId), Response { .hang = true });
        write_file(dir / "install_id", kId);
        ASSERT_TRUE(usage_ping_at_start(PingSettings { .data_folder = dir.path(),
                                            .ping_url = server.url(std::string(kPingPath)) },
            owner));
        // While the server holds the request, the thread is there to be seen.
        ASSERT_TRUE(test_support::wait_until(
            [&] { return !server.requests().empty() && has_thread("telemetry-ping"); },
            std::chrono::minutes(1), "the ping's request on the thread telemetry-ping"));
    }
    // The server is gone and the request failed: no time is recorded.
    ASSERT_TRUE(test_support::wait_until([] { return !has_thread("telemetry-ping"); },
        std::chrono::minutes(1), "the end of the thread telemetry-ping"));
    EXPECT_FALSE(fs::exists(dir / "last_ping"));
}

// The owner's stop ends a ping that the server holds at once, long before
// its own time limit, and the owner's wait then sees the thread gone.
TEST(usage_ping_at_start, a_stop_ends_a_held_ping_and_records_nothing)
{
    TempDir dir;
    TestServer server;
    server.route("GET", ping_target(kId), Response { .hang = true });
    write_file(dir / "install_id", kId);
    ThreadOwner owner;
    ASSERT_TRUE(usage_ping_at_start(PingSettings { .data_folder = dir.path(),
                                        .ping_url = server.url(std::string(kPingPath)),
                                        .timeout = std::chrono::hours(1) },
        owner));
    ASSERT_TRUE(test_support::wait_until(
        [&] { return !server.requests().empty(); }, std::chrono::minutes(1), "the ping's request"));
    // The one-hour limit means only the owner's stop can end the ping within the test.
    EXPECT_TRUE(owner.stop_and_wait(std::chrono::minutes(1)));
    EXPECT_EQ(owner.running(), 0u);
    EXPECT_FALSE(fs::exists(dir / "last_ping"));
}

TEST(usage_ping_at_start, a_build_without_a_ping_server_sends_and_stores_nothing)
{
    TempDir dir;
    ThreadOwner owner;
    // An empty ping URL means no thread, no request and no file, not even an install id.
    EXPECT_FALSE(
        usage_ping_at_start(PingSettings { .data_folder = dir.path(), .ping_url = "" }, owner));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_FALSE(
        send_usage_ping(PingSettings { .data_folder = dir.path(), .ping_url = "" }, "1.6.1", kId));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace quorvel::update
