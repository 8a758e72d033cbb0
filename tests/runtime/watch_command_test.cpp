// The built program's `watch` end to end: a list page on 127.0.0.1 whose rows
// change between polls, rendered by the real headless browser, and a stop by
// SIGTERM.

#include "../fetch/browser_fixture.hpp"
#include "adapter.hpp"
#include "list_page.hpp"
#include "records/config.hpp"
#include "records/price_history.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace fetch_test;
using namespace runtime_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::read_file;

namespace {

// `quorvel watch` running in the background, its output going to files.
class WatchProcess {
public:
    // Forks a child that points stdout and stderr at files in logs and sets HOME and
    // XDG_CONFIG_HOME to the test's home, so the program's own files stay there. It then runs the
    // built binary with args; the parent keeps only the pid.
    WatchProcess(const std::vector<std::string>& args, const fs::path& home, const fs::path& logs)
        : out_path_(logs / "out.txt")
        , err_path_(logs / "err.txt")
    {
        pid_ = fork();
        if (pid_ == 0) {
            int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            std::vector<std::string> all { test_support::quorvel_binary() };
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            // execv returns only on failure. 127 is the exit code shells use for a command that
            // cannot be run.
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    // A process not ended through stop is killed and reaped, so a failed test leaves no child
    // running.
    ~WatchProcess()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string out() const { return read_file(out_path_); }
    std::string err() const { return read_file(err_path_); }
    // Rereads the whole output file every 50 ms and returns only once the text appears.
    void wait_for_output(const std::string& text) const
    {
        while (out().find(text) == std::string::npos)
            std::this_thread::sleep_for(50ms);
    }
    /// Sends the signal and returns the exit code.
    int stop(int signal)
    {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        ended_ = true;
        // A normal exit gives its own code. A death by signal gives 128 plus the signal number,
        // the shell's convention, so a SIGTERM that kills the program unhandled reads as 143, not
        // 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    fs::path out_path_, err_path_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

Response page(const std::vector<Row>& rows)
{
    // One list page built from rows, served as UTF-8 HTML with status 200.
    return Response { 200, "text/html; charset=utf-8", list_page(rows), false };
}

} // namespace

class WatchCommand : public BrowserTest { };

TEST_F(WatchCommand, alerts_follow_the_page_and_sigterm_saves_and_leaves_nothing_behind)
{
    test_support::TempDir home, logs;
    Watch w;
    w.id = "e2e";
    w.url = server.url("/list?x=barotem.com");
    w.criteria.max_price = 5000;
    w.notify_new = true;
    w.notify_new_lowest = true;
    w.notify_sold = true;
    WatcherConfig config;
    config.watches.push_back(w);
    // Equal bounds fix the poll period at 3 seconds.
    config.poll_min_secs = 3;
    config.poll_max_secs = 3;
    const fs::path cfg = home / "cfg.json";
    test_support::write_file(cfg, config.serialize());
    // The URL is built the way the program builds it for this watch, sort included, so the route
    // matches the request the browser makes.
    std::string list_url = adapter_for_url(w.url)->build_list_url(w.url, list_sort_for(w));
    std::string target = list_url.substr(list_url.find('/', 7));
    // Three pages in turn. First, the baseline with A and B. Then A is gone and D is new at 1100.
    // Then E comes at 1050, below the last best of 1100 but not below the all-time low of 1000,
    // hence NewLowest.
    server.route_sequence("GET", target,
        {
            page({ { "A", 1000, "first" }, { "B", 1200, "second" } }),
            page({ { "B", 1200, "second" }, { "D", 1100, "newcomer" } }),
            page({ { "B", 1200, "second" }, { "D", 1100, "newcomer" }, { "E", 1050, "cheaper" } }),
        });

    WatchProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    watch.wait_for_output("[alert] NewLowest 1050원 cheaper\n");
    // Also waits for the third price point to be written, so the saved history is read only after
    // the third poll's save.
    while (read_price_history_file(history_path(cfg))["e2e"].points.size() < 3)
        std::this_thread::sleep_for(50ms);
    // SIGTERM must end the loop with exit code 0, not the 143 that stop reports for a death by
    // signal.
    EXPECT_EQ(watch.stop(SIGTERM), 0);

    const std::string out = watch.out();
    EXPECT_NE(out.find("[watcher] 시작 — 설정: " + cfg.string()), std::string::npos) << out;
    // The first poll is silent; the second reports the newcomer and the gone listing.
    auto match = out.find("[alert] Match 1100원 newcomer\n");
    auto sold = out.find("[alert] Sold 1000원 first\n");
    auto lowest = out.find("[alert] NewLowest 1050원 cheaper\n");
    EXPECT_NE(match, std::string::npos) << out;
    EXPECT_NE(sold, std::string::npos) << out;
    EXPECT_LT(match, lowest);
    EXPECT_LT(sold, lowest);
    // B is on every page, so its title appearing at all would mean a baseline listing was
    // reported.
    EXPECT_EQ(out.find("second"), std::string::npos) << "a listing seen at the baseline was reported";
    EXPECT_EQ(watch.err(), "");

    PriceHistories saved = read_price_history_file(history_path(cfg));
    ASSERT_GE(saved["e2e"].points.size(), 3u);
    // Each point keeps its poll's lowest price: 1000, then 1100 with A gone, then 1050. The
    // all-time low stays 1000 from the baseline.
    EXPECT_EQ(saved["e2e"].points[0].min_price, 1000);
    EXPECT_EQ(saved["e2e"].points[1].min_price, 1100);
    EXPECT_EQ(saved["e2e"].points[2].min_price, 1050);
    EXPECT_EQ(saved["e2e"].all_time_low, 1000);

    // No browser, profile or singleton folder left in the temporary folder.
    std::vector<std::string> left;
    // Everything in the temporary folder except the test's own qvtest- folders counts as left
    // behind.
    for (const auto& entry : fs::directory_iterator(temp())) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with("qvtest-")) // the test's own home and logs
            left.push_back(name);
    }
    // The message with left.front() is evaluated only when the check fails, so it never reads an
    // empty list.
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(WatchCommand, a_configuration_that_cannot_be_written_ends_the_command_at_once)
{
    test_support::TempDir home;
    // A regular file named file makes home/file/cfg.json a path under a file, which can never be
    // created.
    test_support::write_file(home / "file", "x");
    auto result = test_support::run_quorvel(
        { "watch", (home / "file" / "cfg.json").string(), "--no-update" },
        test_support::isolated_home(home.path()));
    // Exit code 1 with a message on stderr and nothing on stdout, and no test process left
    // running.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.err.starts_with("실행 실패: ")) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(test_processes_gone());
}

TEST_F(WatchCommand, sigint_ends_the_loop_like_a_quit)
{
    test_support::TempDir home, logs;
    Watch w;
    w.id = "int";
    w.url = server.url("/list?x=barotem.com");
    WatcherConfig config;
    config.watches.push_back(w);
    const fs::path cfg = home / "cfg.json";
    test_support::write_file(cfg, config.serialize());
    std::string list_url = adapter_for_url(w.url)->build_list_url(w.url, list_sort_for(w));
    // One fixed page and no notify settings; this test only checks the stop.
    server.route("GET", list_url.substr(list_url.find('/', 7)), page({ { "A", 1000, "only" } }));

    WatchProcess watch({ "watch", cfg.string(), "--no-update" }, home.path(), logs.path());
    // The config-load line means the loop has started, so SIGINT arrives while the program is
    // watching.
    watch.wait_for_output("[watcher] 설정 로드: 감시 1개\n");
    EXPECT_EQ(watch.stop(SIGINT), 0);
    EXPECT_EQ(watch.err(), "");
    // A stop by SIGINT still leaves the price history file written.
    EXPECT_TRUE(fs::exists(history_path(cfg)));
}
