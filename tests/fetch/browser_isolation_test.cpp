// Every browser the engine starts talks to nobody but the page and saves
// nothing: run inside a private network and mount namespace, with a
// resolver of the test's own that logs every name, and under strace, a
// render (in a session and in the fallback) asks for no name, opens no
// stream connection beyond the loopback and leaves the home as it was.

#include "fetch/edge_session.hpp"
#include "support/browser_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel::fetch {

using namespace fetch_test;
namespace fs = std::filesystem;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using testing::HasSubstr;

namespace {

// The command that starts a program in new network and mount namespaces:
// as root plainly, else as root of a new user namespace; none when the
// machine allows neither.
std::optional<std::vector<std::string>> namespace_command(std::string& why_not)
{
    for (std::vector<std::string> command : { std::vector<std::string> { "unshare", "-n", "-m" },
             std::vector<std::string> { "unshare", "-r", "-n", "-m" } }) {
        auto probe = command;
        probe.push_back("true");
        try {
            ProcessResult tried = test_support::run_process(probe);
            if (tried.exit_code == 0)
                return command;
            why_not = tried.err;
        } catch (const std::exception& e) {
            why_not = e.what();
        }
    }
    return std::nullopt;
}

struct Connect {
    std::string line;
    bool inet = false; // AF_INET or AF_INET6
    bool datagram = false; // on a UDP socket: a connect that sends nothing
    bool loopback = false;
};

// One connect() of `strace -yy`, as in
//   `12 connect(7<TCP:[99]>, {sa_family=AF_INET, sin_port=htons(80),
//    sin_addr=inet_addr("10.0.0.1")}, 16) = -1 ENETUNREACH`.
// A socket whose kind strace could not tell counts as a stream.
Connect read_connect(const std::string& line)
{
    Connect c { line };
    std::size_t call = line.find(" connect(");
    std::size_t kind = line.find('<', call);
    c.datagram = kind != std::string::npos && line.compare(kind + 1, 3, "UDP") == 0;
    c.inet = line.find("sa_family=AF_INET,") != std::string::npos
        || line.find("sa_family=AF_INET6,") != std::string::npos;
    auto quoted_after = [&](const std::string& marker) -> std::optional<std::string> {
        std::size_t at = line.find(marker);
        if (at == std::string::npos)
            return std::nullopt;
        at += marker.size();
        std::size_t end = line.find('"', at);
        return end == std::string::npos ? std::nullopt : std::optional(line.substr(at, end - at));
    };
    if (auto v4 = quoted_after("inet_addr(\""))
        c.loopback = v4->starts_with("127.");
    else if (auto v6 = quoted_after("inet_pton(AF_INET6, \""))
        c.loopback = *v6 == "::1" || v6->starts_with("::ffff:127.");
    return c;
}

// Every entry under `dir`, relative to it.
std::vector<std::string> entries_under(const fs::path& dir)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
        found.push_back(entry.path().lexically_relative(dir).string());
    return found;
}

class Isolation : public BrowserTest {
protected:
    struct Run {
        ProcessResult probe;
        std::vector<std::string> lines; // the probe's output
        std::vector<std::string> questions; // "dns:" lines
        std::vector<std::string> outside_streams; // connects beyond the loopback
        int connects = 0; // connect() calls to any IPv4 or IPv6 address
        std::vector<std::string> written_in_home;
    };

    // Runs the probe for `which` in new namespaces under strace, with a home
    // of its own that starts empty.
    std::optional<Run> isolated(const std::string& which)
    {
        auto command = namespace_command(skip_reason_);
        if (!command)
            return std::nullopt;
        test_support::TempDir home;
        test_support::TempDir work;
        const fs::path log = work / "strace.log";
        std::vector<std::string> argv = *command;
        argv.insert(argv.end(),
            { "--", "strace", "-f", "-yy", "-qq", "-e", "trace=socket,connect", "-e", "signal=none",
                "-o", log.string(), QUORVEL_ISOLATED_RENDER_PROBE, which, work.path().string() });
        ProcessOptions options = test_support::isolated_home(home.path());
        options.set_env["XDG_DATA_HOME"] = (home / "data").string();
        // As on most desktops: the browser's cache would go to ~/.cache.
        options.unset_env = { "XDG_CACHE_HOME" };
        // LeakSanitizer traces the process itself and cannot run under
        // strace; the probe's leaks are not what this test is about.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.set_env["ASAN_OPTIONS"]
            = (asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
        Run run;
        run.probe = test_support::run_process(argv, options);
        std::istringstream out(run.probe.out);
        for (std::string line; std::getline(out, line);) {
            run.lines.push_back(line);
            if (line.starts_with("dns: "))
                run.questions.push_back(line.substr(5));
        }
        std::istringstream traced(test_support::read_file(log));
        for (std::string line; std::getline(traced, line);) {
            if (line.find(" connect(") == std::string::npos)
                continue;
            Connect c = read_connect(line);
            if (!c.inet)
                continue;
            ++run.connects;
            if (!c.datagram && !c.loopback)
                run.outside_streams.push_back(line);
        }
        run.written_in_home = entries_under(home.path());
        return run;
    }

    static std::string line_of(const Run& run, const std::string& prefix)
    {
        for (const auto& line : run.lines)
            if (line.starts_with(prefix))
                return line;
        return "(none)";
    }

    // What every case must show, whatever its pages: the probe ran, the
    // trace saw the loopback connections, and nothing else happened.
    static void expect_quiet(const Run& run)
    {
        ASSERT_EQ(run.probe.exit_code, 0) << run.probe.err;
        // The trace is real: the renders connected to the test's server.
        EXPECT_GT(run.connects, 0);
        EXPECT_THAT(run.outside_streams, testing::IsEmpty());
        EXPECT_THAT(run.written_in_home, testing::IsEmpty());
    }

    // Why the namespaces could not be made, when they could not.
    std::string skip_reason_;
};

#define SKIP_WITHOUT_NAMESPACES(run)                                                               \
    if (!(run))                                                                                    \
    GTEST_SKIP() << "no new network and mount namespaces here (unshare -n -m, unshare -r -n -m): " \
                 << skip_reason_

} // namespace

TEST_F(Isolation, a_good_render_asks_for_no_name)
{
    auto run = isolated("good");
    SKIP_WITHOUT_NAMESPACES(run);
    expect_quiet(*run);
    EXPECT_EQ(line_of(*run, "render:"), "render: ok marker");
    EXPECT_EQ(line_of(*run, "fallback:"), "fallback: ok marker");
    EXPECT_THAT(run->questions, testing::IsEmpty());
}

// A site that is down: the session's attempts and the fallback all fail,
// and none of their browsers turns to anyone else meanwhile.
TEST_F(Isolation, a_failing_render_asks_for_no_name)
{
    auto run = isolated("refused");
    SKIP_WITHOUT_NAMESPACES(run);
    expect_quiet(*run);
    EXPECT_THAT(line_of(*run, "render:"),
        testing::AllOf(testing::StartsWith("render: error "),
            HasSubstr("페이지 열기 실패: net::ERR_CONNECTION_REFUSED")));
    EXPECT_EQ(line_of(*run, "fallback:"),
        "fallback: error 페이지 열기 실패: net::ERR_CONNECTION_REFUSED");
    EXPECT_THAT(run->questions, testing::IsEmpty());
}

// A list URL answered with a file to save is a failed render, in the
// session and in the fallback, and no file lands anywhere in the home
// (no ~/Downloads).
TEST_F(Isolation, an_attachment_answer_fails_and_saves_nothing)
{
    auto run = isolated("attachment");
    SKIP_WITHOUT_NAMESPACES(run);
    expect_quiet(*run);
    EXPECT_THAT(line_of(*run, "render:"),
        testing::AllOf(testing::StartsWith("render: error "),
            HasSubstr("페이지 열기 실패: 파일 내려받기 응답")));
    EXPECT_EQ(line_of(*run, "fallback:"), "fallback: error 페이지 열기 실패: 파일 내려받기 응답");
    EXPECT_THAT(run->questions, testing::IsEmpty());
}

// The browser's own services are kept from the resolver, not every name: a
// list page on a named host still renders, and its name is the only one
// asked for.
TEST_F(Isolation, a_list_page_of_a_named_host_renders_and_only_its_name_is_asked)
{
    auto run = isolated("named-host");
    SKIP_WITHOUT_NAMESPACES(run);
    expect_quiet(*run);
    EXPECT_EQ(line_of(*run, "render:"), "render: ok marker");
    EXPECT_EQ(line_of(*run, "fallback:"), "fallback: ok marker");
    EXPECT_THAT(run->questions, testing::Not(testing::IsEmpty()));
    // A or AAAA of the host, or its HTTPS record ("_port._https.host").
    for (const auto& question : run->questions)
        EXPECT_THAT(question, testing::ContainsRegex("(^|\\.)items\\.example\\.com [0-9]+$"));
}

// Where namespaces cannot be made, the refusal of downloads still shows: an
// attachment fails the session's render and the fallback run, and nothing
// lands in the home.
TEST_F(Isolation, an_attachment_saves_nothing_in_the_home_outside_a_namespace)
{
    test_support::TempDir home;
    test_support::ScopedEnv home_env("HOME", home.path().c_str());
    test_support::ScopedEnv config_env("XDG_CONFIG_HOME", (home / "config").c_str());
    test_support::ScopedEnv cache_env("XDG_CACHE_HOME", nullptr);
    Response attachment { 200, "text/html; charset=utf-8", std::string(3000, 'a') };
    attachment.content_disposition = "attachment; filename=\"list.html\"";
    server.route("GET", "/attachment", attachment);
    {
        // The fallback's browser never ends by itself after a refused
        // download; its log decides, whenever it is ended.
        auto engine = fetch::EdgeEngine::create(
            real_chromium(), { .dump_dom_wait = std::chrono::seconds(6) });
        ASSERT_TRUE(engine.has_value());
        auto session = fetch::launch_session(engine->browser_path());
        ASSERT_OK(session);
        EXPECT_ERROR(fetch::render_in_session(**session, server.url("/attachment"), 8000),
            "페이지 열기 실패: 파일 내려받기 응답");
        EXPECT_ERROR(fetch::render_dump_dom(*engine, server.url("/attachment")),
            "페이지 열기 실패: 파일 내려받기 응답");
    }
    EXPECT_THAT(entries_under(home.path()), testing::IsEmpty());
}

TEST(read_connect, tells_streams_beyond_the_loopback_from_the_rest)
{
    struct Case {
        const char* line;
        bool inet, datagram, loopback;
    };
    const Case cases[] = {
        { R"(12 connect(7<TCP:[99]>, {sa_family=AF_INET, sin_port=htons(80), sin_addr=inet_addr("10.0.0.1")}, 16) = -1 ENETUNREACH)",
            true, false, false },
        { R"(12 connect(7<TCP:[99]>, {sa_family=AF_INET, sin_port=htons(80), sin_addr=inet_addr("127.0.0.1")}, 16) = -1 EINPROGRESS)",
            true, false, true },
        { R"(12 connect(18<UDPv6:[9]>, {sa_family=AF_INET6, sin6_port=htons(443), sin6_flowinfo=htonl(0), inet_pton(AF_INET6, "2001:4860:4860::8888", &sin6_addr), sin6_scope_id=0}, 28) = -1 ENETUNREACH)",
            true, true, false },
        { R"(12 connect(9<TCPv6:[9]>, {sa_family=AF_INET6, sin6_port=htons(443), sin6_flowinfo=htonl(0), inet_pton(AF_INET6, "::1", &sin6_addr), sin6_scope_id=0}, 28) = 0)",
            true, false, true },
        { R"(12 connect(9<socket:[9]>, {sa_family=AF_INET6, sin6_port=htons(443), sin6_flowinfo=htonl(0), inet_pton(AF_INET6, "2a00::1", &sin6_addr), sin6_scope_id=0}, 28 <unfinished ...>)",
            true, false, false },
        { R"(12 connect(5<UNIX-STREAM:[1]>, {sa_family=AF_UNIX, sun_path="/run/x"}, 110) = 0)",
            false, false, false },
    };
    for (const auto& c : cases) {
        Connect read = read_connect(c.line);
        EXPECT_EQ(read.inet, c.inet) << c.line;
        if (!c.inet)
            continue;
        EXPECT_EQ(read.datagram, c.datagram) << c.line;
        EXPECT_EQ(read.loopback, c.loopback) << c.line;
    }
}

} // namespace quorvel::fetch
