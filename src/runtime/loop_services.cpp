#include "runtime/loop_services.hpp"

#include <ctime>
#include <fmt/format.h>
#include <sodium.h>

namespace quorvel::runtime {

std::uint64_t secure_random_between(std::uint64_t low, std::uint64_t high)
{
    if (high <= low)
        return low;
    // sodium_init is safe to call repeatedly and from several threads. When
    // the system's random source is unusable, the wait is the lower bound.
    if (sodium_init() < 0)
        return low;
    const std::uint64_t span = high - low;
    if (span == UINT64_MAX) {
        std::uint64_t any = 0;
        randombytes_buf(&any, sizeof any);
        return any;
    }
    // randombytes_uniform takes a 32-bit bound only: draw 64 bits and
    // reject the top part that would favour small values.
    const std::uint64_t count = span + 1;
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % count + 1) % count;
    for (;;) {
        std::uint64_t draw = 0;
        randombytes_buf(&draw, sizeof draw);
        if (draw <= limit)
            return low + draw % count;
    }
}

LocalTime local_time_of(std::int64_t unix_seconds)
{
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm parts {};
    if (localtime_r(&t, &parts) == nullptr)
        return LocalTime { 0, "00:00:00" };
    return LocalTime { parts.tm_hour,
        fmt::format("{:02}:{:02}:{:02}", parts.tm_hour, parts.tm_min, parts.tm_sec) };
}

} // namespace quorvel::runtime
