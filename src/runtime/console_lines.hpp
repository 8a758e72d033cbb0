#pragma once
// One console line at a time, flushed at once: the loop's lines are read by
// people and programs watching a pipe while the loop runs for days.

#include <cstdio>
#include <fmt/format.h>
#include <string_view>

inline void print_out_line(std::string_view line)
{
    fmt::print(stdout, "{}\n", line);
    std::fflush(stdout);
}

inline void print_err_line(std::string_view line)
{
    fmt::print(stderr, "{}\n", line);
    std::fflush(stderr);
}
