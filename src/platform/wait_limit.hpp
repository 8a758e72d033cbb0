#pragma once
// How long a blocking call may wait: a deadline on the monotonic clock and,
// optionally, the caller's stop flag (the watch loop's quit), which ends the
// wait early.

#include <atomic>
#include <chrono>

namespace quorvel::platform {

struct WaitLimit {
    std::chrono::steady_clock::time_point deadline;
    /// When raised, the wait ends at once.
    const std::atomic<bool>* stop = nullptr;

    static WaitLimit from_now(
        std::chrono::milliseconds duration, const std::atomic<bool>* stop = nullptr)
    {
        return { std::chrono::steady_clock::now() + duration, stop };
    }
    bool stopped() const { return stop && stop->load(); }
    bool expired() const { return std::chrono::steady_clock::now() >= deadline; }
    /// What is left of the time, never negative.
    std::chrono::milliseconds remaining() const
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? left : std::chrono::milliseconds(0);
    }
};

} // namespace quorvel::platform
