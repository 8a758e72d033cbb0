#include "runtime/console_lines.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

bool write_console_line(std::FILE* stream, std::string_view line) noexcept
{
    // An earlier failure leaves the error mark set; each line is judged on
    // its own, so a disk that has room again is written to again.
    std::clearerr(stream);
    bool written = std::fwrite(line.data(), 1, line.size(), stream) == line.size();
    written = std::fputc('\n', stream) != EOF && written;
    return std::fflush(stream) == 0 && written;
}

void print_out_line(std::string_view line) noexcept
{
    errno = 0;
    if (write_console_line(stdout, line))
        return;
    static std::atomic<bool> reported { false };
    if (reported.exchange(true))
        return;
    const int error = errno != 0 ? errno : EIO;
    try {
        write_console_line(stderr,
            fmt::format("[watcher] 표준 출력이 닫혔습니다({}) — 콘솔 출력 없이 감시를 계속합니다",
                std::strerror(error)));
    } catch (...) {
        // Out of memory for the line: nothing more to say.
    }
}

void print_err_line(std::string_view line) noexcept
{
    write_console_line(stderr, line);
}
