// The desktop start of the built program when no window can be opened.

#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace quorvel::cli {

using namespace test_support;
using fetch_test::Response;
using fetch_test::TestServer;

TEST(desktop_start, without_a_display_every_desktop_word_fails_with_one_line_and_code_1)
{
    TempDir home;
    ProcessOptions options = isolated_home(home.path());
    options.unset_env = { "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR" };
    for (std::vector<std::string> args :
        { std::vector<std::string> {}, { "tray" }, { "app", "--no-update" }, { "gui" } }) {
        auto r = run_quorvel(args, options);
        std::string words = args.empty() ? "(none)" : args[0];
        EXPECT_EQ(r.exit_code, 1) << words;
        EXPECT_EQ(r.out, "") << words;
        // The program's own line once, and no untagged line of a display
        // library (which would complain about the missing runtime folder).
        std::size_t lines = 0;
        std::istringstream err(r.err);
        for (std::string line; std::getline(err, line);) {
            if (line == "GUI 실행 실패: 화면(디스플레이)을 찾을 수 없습니다")
                ++lines;
            else
                EXPECT_TRUE(line.starts_with("[")) << words << ": " << line;
        }
        EXPECT_EQ(lines, 1u) << words << ": " << r.err;
    }
}

TEST(desktop_start, an_unreachable_display_also_fails_with_the_programs_line_alone)
{
    TempDir home;
    ProcessOptions options = isolated_home(home.path());
    options.unset_env = { "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR" };
    // A Wayland name whose socket cannot be found counts as no display.
    for (std::pair<std::string, std::string> display :
        { std::pair { "DISPLAY", ":97" }, { "WAYLAND_DISPLAY", "wayland-97" } }) {
        ProcessOptions with = options;
        if (display.first != "DISPLAY")
            with.unset_env.push_back("DISPLAY");
        with.set_env[display.first] = display.second;
        auto r = run_quorvel({ "tray", "--no-update" }, with);
        EXPECT_EQ(r.exit_code, 1) << display.second;
        EXPECT_EQ(r.err, "GUI 실행 실패: 화면(디스플레이)을 찾을 수 없습니다\n") << display.second;
    }
}

// The desktop start's migration of the legacy folder names what it had to
// leave there once, tagged as the application's; a file the data folder
// already has is no failure and goes unnamed.
TEST(desktop_start, the_migration_names_what_stays_once_with_its_tag)
{
    TempDir home;
    const std::filesystem::path legacy = home / "Documents" / "시세등대";
    const std::filesystem::path data = home / "config" / "fennlow";
    write_file(legacy / "cfg.json", "{\"watches\":[]}");
    write_file(legacy / "big.json", "");
    std::filesystem::resize_file(legacy / "big.json", 64 * 1024 * 1024 + 1);
    write_file(legacy / "install_id", "theirs");
    write_file(data / "install_id", "mine");
    ProcessOptions options = isolated_home(home.path());
    options.unset_env = { "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR" };
    auto r = run_quorvel({ "tray", "--no-update" }, options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
        "[app] 이전 데이터 폴더의 파일을 옮기지 못해 그대로 둡니다: "
            + (legacy / "big.json").string()
            + " (읽을 수 없습니다: 파일이 너무 큽니다(최대 64 MiB))\n"
              "GUI 실행 실패: 화면(디스플레이)을 찾을 수 없습니다\n");
    EXPECT_EQ(read_file(data / "cfg.json"), "{\"watches\":[]}");
    EXPECT_EQ(read_file(data / "install_id"), "mine");
}

// A desktop start that fails while the daily ping is under way ends with its
// own line and code 1, never with a signal: the ping thread is stopped and
// waited for (or the process ends without running the libraries' exit
// handlers) before the HTTP and TLS libraries are torn down.
TEST(desktop_start, a_failed_start_during_the_usage_ping_ends_with_its_line_and_code_1)
{
    constexpr int kStarts = 50;
    for (auto delay : { std::chrono::milliseconds(0), std::chrono::milliseconds(2000) }) {
        // Every ping is answered with 200 after `delay`.
        TestServer server;
        server.route_any_query("GET", "/api/quorvel/ping",
            Response { .status = 200, .content_type = "text/plain", .delay = delay });
        std::mutex mutex;
        std::vector<std::string> faults;
        std::atomic<int> next { 0 };
        auto run_starts = [&] {
            for (int i = next++; i < kStarts; i = next++) {
                TempDir home;
                ProcessOptions options = isolated_home(home.path());
                options.unset_env = { "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR" };
                options.set_env["QUORVEL_TEST_PING_URL"] = server.url("/api/quorvel/ping");
                // No last_ping yet: the ping is due at every start.
                auto r = run_process({ QUORVEL_TEST_PING_BINARY, "tray", "--no-update" }, options);
                if (r.exit_code != 1
                    || r.err.find("GUI 실행 실패: 화면(디스플레이)을 찾을 수 없습니다\n")
                        == std::string::npos) {
                    std::lock_guard hold(mutex);
                    faults.push_back(
                        "exit " + std::to_string(r.exit_code) + ", standard error: " + r.err);
                }
            }
        };
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w)
            workers.emplace_back(run_starts);
        for (auto& w : workers)
            w.join();
        EXPECT_TRUE(faults.empty())
            << "server delay " << delay.count() << " ms: " << faults.size() << " of " << kStarts
            << " starts failed, the first: " << (faults.empty() ? "" : faults.front());
    }
}

} // namespace quorvel::cli
