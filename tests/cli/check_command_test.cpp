// The built program's `check` against list pages on 127.0.0.1.

#include "records/config.hpp"
#include "support/browser_fixture.hpp"
#include "support/process.hpp"
#include "support/program_process.hpp"
#include "support/temp_dir.hpp"
#include "support/watch_builder.hpp"
#include "support/watched_page.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quorvel::cli {

using namespace fetch_test;
using namespace runtime_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::WatchBuilder;

class CheckCommand : public BrowserTest { };

// A listing at index i costs 6500 - 300*i, so prices run from 6500 at i=0 down to 800 at i=19;
// 6500 - 300*i <= 6000 holds from i=2 (5900) onward, giving eighteen matches.
TEST_F(CheckCommand, prints_both_sorted_lists_capped_and_goes_on_after_an_unsupported_site)
{
    test_support::TempDir home;
    std::vector<Row> rows;
    // Twenty listings in falling price order; eighteen at or below 6000.
    for (int i = 0; i < 20; ++i)
        rows.push_back({ "id" + std::to_string(i), 6500 - 300 * i, "item" + std::to_string(i) });
    // The routes include the display and orderby query parameters that the program adds to each
    // watched URL, so a bare watch URL reaches them only through that rewrite.
    server.route("GET", "/list?x=barotem.com&display=2&orderby=3", page(rows));
    server.route("GET", "/empty?x=barotem.com&display=2&orderby=3", page({}));
    // The redirect target serves the same twenty rows, so the w4 result below depends on the
    // redirect itself, not on what the landing page contains.
    server.route("GET", "/members?x=barotem.com&display=2&orderby=3",
        Response { 302, "text/html", "", false, false, "/login?next=members" });
    server.route("GET", "/login?next=members", page(rows));

    records::WatcherConfig config;
    config.watches = {
        WatchBuilder("w1", server.url("/list?x=barotem.com")).max_price(6000),
        WatchBuilder("w2", "http://127.0.0.1:9/list?x=example.org").max_price(6000),
        WatchBuilder("w3", server.url("/empty?x=barotem.com")).max_price(6000),
        WatchBuilder("w4", server.url("/members?x=barotem.com")).max_price(6000),
    };
    test_support::write_file(home / "cfg.json", config.serialize());

    // The program runs as a separate process with its home pointed at the temporary directory, so
    // no real user configuration can change the output.
    auto result = test_support::run_quorvel(
        { "check", (home / "cfg.json").string() }, test_support::isolated_home(home.path()));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");

    std::string expected = "\n=== [w1] " + config.watches[0].url + " ===\n"
        + "  전체 20개 · 조건 충족 18개\n"
          "  -- 전체 최저가 순 5 --\n";
    // The five cheapest overall are i=19 down to 15, prices 800 through 2000, printed in rising
    // price order.
    for (int i = 19; i >= 15; --i)
        expected += fmt::format("    {:>6}원  -          [-]  item{}\n", 6500 - 300 * i, i);
    expected += "  -- 조건 충족(알림 대상) --\n";
    // Only fifteen of the eighteen matching rows are printed (i=19 down to 5, prices 800 through
    // 5000), which is the cap the test name refers to.
    for (int i = 19; i >= 5; --i)
        expected += fmt::format("    [!] {:>6}원  -          [-]  item{}\n", 6500 - 300 * i, i);
    expected += "\n=== [w2] http://127.0.0.1:9/list?x=example.org ===\n"
                "  지원하지 않는 사이트\n";
    // A page without listings and a login page in place of the list say
    // why they give no counts: neither is a market with nothing for sale.
    expected += "\n=== [w3] " + config.watches[2].url + " ===\n" + "  매물 행이 없는 페이지\n";
    expected += "\n=== [w4] " + config.watches[3].url + " ===\n"
        + "  목록 페이지가 아님: " + server.url("/login?next=members") + "\n";
    EXPECT_EQ(result.out, expected);
}

// A configuration named for one read may come through a pipe: standard
// input, or a shell's `<(…)`. It is read like the file itself.
TEST_F(CheckCommand, reads_the_configuration_from_a_pipe)
{
    test_support::TempDir home;
    server.route("GET", "/list?x=barotem.com&display=2&orderby=3",
        page({ { "a1", 900, "first" }, { "a2", 700, "second" } }));
    records::WatcherConfig config;
    // With a limit of 800, the 700 listing matches and the 900 one does not, which gives the
    // counts of two and one below.
    const records::Watch w = WatchBuilder("w1", server.url("/list?x=barotem.com")).max_price(800);
    config.watches.push_back(w);
    const fs::path cfg = home / "cfg.json";
    test_support::write_file(cfg, config.serialize());
    const std::string expected = "\n=== [w1] " + w.url + " ===\n"
        + "  전체 2개 · 조건 충족 1개\n"
          "  -- 전체 최저가 순 5 --\n"
          "       700원  -          [-]  second\n"
          "       900원  -          [-]  first\n"
          "  -- 조건 충족(알림 대상) --\n"
          "    [!]    700원  -          [-]  second\n";

    test_support::ProcessOptions piped = test_support::isolated_home(home.path());
    // The serialized configuration goes to the child's standard input, and `/dev/stdin` reads it
    // back from there.
    piped.input = config.serialize();
    struct Case {
        const char* name;
        test_support::ProcessResult result;
    } cases[] = {
        { "/dev/stdin", test_support::run_quorvel({ "check", "/dev/stdin" }, piped) },
        { "<(cat cfg.json)",
            test_support::run_process({ "bash", "-c", "exec \"$0\" check <(cat \"$1\")",
                                          test_support::quorvel_binary(), cfg.string() },
                test_support::isolated_home(home.path())) },
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE labels any failure with the case name, because both cases compare against
        // the same expected text.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.exit_code, 0);
        EXPECT_EQ(c.result.err, "");
        EXPECT_EQ(c.result.out, expected);
    }
}

// No browser fixture is needed because none of these cases gets far enough to fetch a page.
TEST(check_command, usage_and_unreadable_configuration)
{
    test_support::TempDir home;
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    // The JSON is cut off mid-array, so the file exists but cannot be parsed; it gets the same
    // message as a missing file.
    test_support::write_file(home / "bad.json", "{\"watches\": [}");
    const Case cases[] = {
        { { "check" }, 2, "usage: quorvel check <config.json>\n" },
        { { "check", "missing.json" }, 1, "설정을 읽을 수 없습니다: missing.json\n" },
        { { "check", (home / "bad.json").string() }, 1,
            "설정을 읽을 수 없습니다: " + (home / "bad.json").string() + "\n" },
    };
    for (const auto& c : cases) {
        auto result = test_support::run_quorvel(c.args, test_support::isolated_home(home.path()));
        EXPECT_EQ(result.exit_code, c.code);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

// A FIFO in place of the configuration: `check` says it cannot read it and
// ends at once instead of waiting for a writer.
TEST(check_command, a_fifo_in_place_of_the_configuration_fails_at_once)
{
    test_support::TempDir home, logs;
    const fs::path fifo = home / "cfg.json";
    // No writer ever opens this FIFO, so if the program opened it blocking it would hang; the
    // bounded wait_exit below turns that into a failure.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    runtime_test::ProgramProcess check({ "check", fifo.string() }, home.path(), logs.path());
    EXPECT_EQ(check.wait_exit(30s), 1);
    EXPECT_EQ(check.err(), "설정을 읽을 수 없습니다: " + fifo.string() + "\n");
    EXPECT_EQ(check.out(), "");
}

} // namespace quorvel::cli
