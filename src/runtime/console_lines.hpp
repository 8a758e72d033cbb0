#pragma once
// One console line at a time, flushed at once: the loop's lines are read by
// people and programs watching a pipe while the loop runs for days. A line
// that cannot be written (a closed pipe, a full disk) is lost, never the
// loop: alerts still go out as notifications and histories are still saved.

#include <cstdio>
#include <string_view>

/// Writes `line` and a line feed to `stream` and flushes it. False when any
/// of it could not be written (errno tells why). Never throws.
bool write_console_line(std::FILE* stream, std::string_view line) noexcept;

/// A loop line on standard output. The first line that cannot be written is
/// followed by one line on standard error saying that standard output is
/// closed; later failures are silent.
void print_out_line(std::string_view line) noexcept;

/// A loop line on standard error; a failure is ignored.
void print_err_line(std::string_view line) noexcept;
