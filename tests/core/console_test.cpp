#include "core/console.hpp"

#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace quorvel {

using test_support::read_file;
using test_support::TempDir;

TEST(write_console_line, writes_the_line_and_a_line_feed_and_tells_a_failure)
{
    TempDir dir;
    const auto path = dir / "out.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(write_console_line(file, "[alert] Match 1000원 첫째"));
    // A stream whose error mark an earlier failure set is written again.
    EXPECT_EQ(std::fgetc(file), EOF);
    ASSERT_TRUE(std::ferror(file));
    EXPECT_TRUE(write_console_line(file, "둘째"));
    std::fclose(file);
    EXPECT_EQ(read_file(path), "[alert] Match 1000원 첫째\n둘째\n");

    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(write_console_line(full, "lost"));
    std::fclose(full);
}

// The watch loop and the toast delivery thread write lines to the same
// stream at once: every line arrives whole, its line feed included.
TEST(write_console_line, lines_of_two_threads_never_mix)
{
    TempDir dir;
    const auto path = dir / "err.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    const std::string loop_line = "[watcher] 렌더 실패(w1): 시간 초과";
    const std::string toast_line = "[notify] 토스트 실패: 시간 초과";
    constexpr int kLines = 5000;
    auto write_lines = [&](const std::string& line) {
        for (int i = 0; i < kLines; ++i)
            (void)write_console_line(file, line);
    };
    std::thread loop(write_lines, loop_line);
    std::thread toasts(write_lines, toast_line);
    loop.join();
    toasts.join();
    std::fclose(file);

    std::istringstream lines(read_file(path));
    int loop_count = 0;
    int toast_count = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line == loop_line)
            ++loop_count;
        else if (line == toast_line)
            ++toast_count;
        else
            ADD_FAILURE() << "a mixed line: " << line;
    }
    EXPECT_EQ(loop_count, kLines);
    EXPECT_EQ(toast_count, kLines);
}

// Standard output on a full device, standard error on a file: the lines on
// standard output are dropped, the first failure is reported once, and the
// lines on standard error still arrive.
TEST(print_out_line, a_failed_standard_output_is_reported_once_and_never_stops_the_caller)
{
    TempDir dir;
    const auto err_path = dir / "err.txt";
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(STDOUT_FILENO);
    const int saved_err = dup(STDERR_FILENO);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(full, 0);
    ASSERT_GE(err, 0);
    dup2(full, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);

    print_out_line("[watcher] 설정 로드: 감시 1개");
    print_err_line("[watcher] 렌더 실패(a): 시간 초과");
    print_out_line("[alert] Match 900원 둘째");

    std::clearerr(stdout);
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    for (int fd : { saved_out, saved_err, full, err })
        close(fd);
    EXPECT_EQ(read_file(err_path),
        "[watcher] 표준 출력이 닫혔습니다(No space left on device) — 콘솔 출력 없이 감시를 "
        "계속합니다\n"
        "[watcher] 렌더 실패(a): 시간 초과\n");
}

} // namespace quorvel
