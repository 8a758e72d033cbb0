// The built program's `watch` against a list page on 127.0.0.1 rendered by
// the real headless browser: start failures and a stop by SIGINT.

#include "program_process.hpp"
#include "records/config.hpp"
#include "records/price_history.hpp"
#include "support/browser_fixture.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/watched_page.hpp"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorvel::cli {

using namespace fetch_test;
using namespace runtime_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::read_file;

class WatchCommand : public BrowserTest { };

TEST_F(WatchCommand, a_configuration_that_cannot_be_written_ends_the_command_at_once)
{
    test_support::TempDir home;
    test_support::write_file(home / "file", "x");
    auto result = test_support::run_quorvel(
        { "watch", (home / "file" / "cfg.json").string(), "--no-update" },
        test_support::isolated_home(home.path()));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.err.starts_with("실행 실패: ")) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(test_processes_gone());
}

TEST_F(WatchCommand, sigint_ends_the_loop_like_a_quit)
{
    test_support::TempDir home, logs;
    records::Watch w;
    w.id = "int";
    w.url = server.url("/list?x=barotem.com");
    records::WatcherConfig config;
    config.watches.push_back(w);
    const fs::path cfg = home / "cfg.json";
    test_support::write_file(cfg, config.serialize());
    server.route("GET", list_target(w), page({ { "A", 1000, "only" } }));

    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    ASSERT_TRUE(watch.wait_for_output("[watcher] 설정 로드: 감시 1개\n"));
    EXPECT_EQ(watch.stop(SIGINT), 0);
    EXPECT_EQ(watch.err(), "");
    EXPECT_TRUE(fs::exists(records::history_path(cfg)));
}

TEST_F(WatchCommand, names_duplicate_watch_ids_in_one_line_at_load)
{
    test_support::TempDir home, logs;
    records::WatcherConfig config;
    for (const char* path :
        { "/list?x=barotem.com&a=1", "/list?x=barotem.com&a=2", "/list?x=barotem.com&a=3" }) {
        records::Watch w;
        w.id = config.watches.empty() ? "local-1" : "local-dup";
        w.url = server.url(path);
        config.watches.push_back(w);
        server.route("GET", list_target(w), page({ { "A", 1000, "only" } }));
    }
    const fs::path cfg = home / "cfg.json";
    test_support::write_file(cfg, config.serialize());

    ProgramProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    ASSERT_TRUE(watch.wait_for_output("[watcher] 설정 로드: 감시 3개\n"));
    EXPECT_EQ(watch.stop(SIGINT), 0);
    EXPECT_EQ(watch.err(),
        "[watcher] 감시 id 중복: local-dup — 같은 id의 감시는 상태를 함께 씁니다. id를 서로 다르게 "
        "고치세요\n");
}

} // namespace quorvel::cli
