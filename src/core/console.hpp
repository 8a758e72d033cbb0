#pragma once
// Every line the program writes to its standard output or standard error
// goes through here. Output fails in one of two ways, by who is writing:
//
// - One-shot commands (check, which, parse-file, self-update, …) write with
//   print_out, print_err and print_out_text: buffered, as the C library does.
//   A write that fails throws (fmt's system_error) or leaves the stream's
//   error mark; the program's entry then reports it once with
//   finish_console_output, and the command exits with 1.
// - The watch loop and the window run for days: print_out_line and
//   print_err_line write one line at a time, flushed at once. A line that
//   cannot be written (a closed pipe, a full disk) is lost, never the loop:
//   alerts still go out as notifications and histories are still saved.
//
// Text taken from web pages is passed through console_safe
// (core/console_text.hpp) before it reaches any of these.

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fmt/format.h>
#include <string_view>
#include <utility>

namespace quorvel {

/// Writes `line` and a line feed to `stream` and flushes it. False when any
/// of it could not be written (errno tells why). Never throws.
[[nodiscard]] inline bool write_console_line(std::FILE* stream, std::string_view line) noexcept
{
    // The loop and the toast delivery thread both write lines: the stream
    // is held for the whole line, so that no other line lands inside it.
    flockfile(stream);
    // An earlier failure leaves the error mark set; each line is judged on
    // its own, so a disk that has room again is written to again.
    std::clearerr(stream);
    bool written = std::fwrite(line.data(), 1, line.size(), stream) == line.size();
    written = std::fputc('\n', stream) != EOF && written;
    written = std::fflush(stream) == 0 && written;
    funlockfile(stream);
    return written;
}

/// A line of the watch loop or the window on standard output. The first
/// line that cannot be written is followed by one line on standard error
/// saying that standard output is closed; later failures are silent.
inline void print_out_line(std::string_view line) noexcept
{
    errno = 0;
    if (write_console_line(stdout, line))
        return;
    static std::atomic<bool> reported { false };
    if (reported.exchange(true))
        return;
    const int error = errno != 0 ? errno : EIO;
    try {
        // Standard error may be closed too: then nobody is left to tell.
        (void)write_console_line(stderr,
            fmt::format("[watcher] 표준 출력이 닫혔습니다({}) — 콘솔 출력 없이 감시를 계속합니다",
                std::strerror(error)));
    } catch (...) {
        // Out of memory for the line: nothing more to say.
    }
}

/// A line of the watch loop or the window on standard error. A line that
/// cannot be written is dropped: there is no other place to report it.
inline void print_err_line(std::string_view line) noexcept
{
    (void)write_console_line(stderr, line);
}

/// Formatted output of a one-shot command on standard output.
template <class... Args> void print_out(fmt::format_string<Args...> format, Args&&... args)
{
    fmt::print(stdout, format, std::forward<Args>(args)...);
}

/// Formatted output of a one-shot command on standard error.
template <class... Args> void print_err(fmt::format_string<Args...> format, Args&&... args)
{
    fmt::print(stderr, format, std::forward<Args>(args)...);
}

/// `text` as it is on standard output, for a one-shot command. A failure
/// leaves the stream's error mark for finish_console_output.
inline void print_out_text(std::string_view text) noexcept
{
    (void)std::fwrite(text.data(), 1, text.size(), stdout);
}

/// `text` as it is on standard error; a failure is ignored.
inline void print_err_text(std::string_view text) noexcept
{
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
}

/// Flushes standard output. True when what was written so far could not
/// all be written: nobody reads the rest of a report that cannot be written.
[[nodiscard]] inline bool standard_output_failed() noexcept
{
    return std::fflush(stdout) != 0 || std::ferror(stdout);
}

/// Flushes both streams, so that every line reaches a redirected stream
/// before the process is replaced or ends without unwinding. A failure is
/// what finish_console_output or the next line reports.
inline void flush_console() noexcept
{
    (void)std::fflush(stdout);
    (void)std::fflush(stderr);
}

/// The line of an exception that ended a command. A write that the
/// formatting library found failing reports itself by an exception; that
/// failed standard output is reported by finish_console_output instead.
inline void report_uncaught(const std::exception& e) noexcept
{
    if (!std::ferror(stdout))
        print_err_line(e.what());
}

/// Closes standard output at the end of the program and returns its exit
/// code. When `failure_is_error` (a one-shot command), output that could not
/// be written (a full disk, a closed pipe) is reported as "표준 출력 쓰기
/// 실패: …" and makes the code 1; otherwise `code` is returned as it is.
[[nodiscard]] inline int finish_console_output(int code, bool failure_is_error) noexcept
{
    if (!failure_is_error) {
        // Closed here as for every command: a loop thread still running
        // while a failed window ends the process prints nothing more.
        (void)std::fclose(stdout);
        return code;
    }
    errno = 0;
    bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    int write_errno = errno;
    if (std::fclose(stdout) != 0) {
        written = false;
        write_errno = write_errno ? write_errno : errno;
    }
    if (!written) {
        std::fprintf(
            stderr, "표준 출력 쓰기 실패: %s\n", std::strerror(write_errno ? write_errno : EIO));
        return 1;
    }
    return code;
}

} // namespace quorvel
