#pragma once
// Waiting in tests for something another thread or process does: a bounded
// wait that fails with what it waited for, instead of a loop that hangs until
// CTest kills the test.

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

namespace quorvel {

namespace test_support {

/// Checks `condition` every `interval` (10 ms unless told) until it holds or
/// `limit` has passed; a failure names `what` and the limit. Use as
/// `ASSERT_TRUE(wait_until([&] { return done; }, 30s, "the first poll"));`.
/// Limits are generous: they only bound how long a broken test hangs, on a
/// machine that may be busy with other builds. A condition that costs much
/// to check is given a longer interval, so that checking it does not take
/// the machine from what it waits for.
template <class Condition>
testing::AssertionResult wait_until(Condition&& condition, std::chrono::milliseconds limit,
    std::string_view what, std::chrono::milliseconds interval = std::chrono::milliseconds(10))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // One last look: the condition may have come true while asleep.
            if (condition())
                break;
            return testing::AssertionFailure()
                << "waited " << limit.count() << " ms for " << what << " in vain";
        }
        std::this_thread::sleep_for(interval);
    }
    return testing::AssertionSuccess();
}

} // namespace test_support

} // namespace quorvel
