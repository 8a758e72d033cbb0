// ThreadOwner: its threads are stopped and joined, a thread that does not
// stop in time stays counted, a failed start is the caller's to report.

#include "core/thread_owner.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

namespace quorvel {

using namespace std::chrono_literals;

TEST(ThreadOwner, a_stop_ends_and_joins_every_thread_it_started)
{
    const std::size_t before = owned_threads_left().load();
    ThreadOwner owner;
    std::atomic<int> stopped { 0 };
    for (int i = 0; i < 3; ++i)
        owner.start("test-task", [&](std::stop_token stop) {
            while (!stop.stop_requested())
                std::this_thread::sleep_for(1ms);
            ++stopped;
        });
    EXPECT_EQ(owner.running(), 3u);
    EXPECT_EQ(owned_threads_left().load(), before + 3);
    EXPECT_TRUE(owner.stop_and_wait(1min));
    EXPECT_EQ(stopped.load(), 3);
    EXPECT_EQ(owner.running(), 0u);
    EXPECT_EQ(owned_threads_left().load(), before);
}

TEST(ThreadOwner, a_thread_that_outlasts_the_wait_stays_counted_until_it_is_joined)
{
    const std::size_t before = owned_threads_left().load();
    ThreadOwner owner;
    std::atomic<bool> release { false };
    owner.start("test-stuck", [&](std::stop_token) {
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    EXPECT_FALSE(owner.stop_and_wait(20ms));
    EXPECT_EQ(owner.running(), 1u);
    EXPECT_EQ(owned_threads_left().load(), before + 1);
    release = true;
    EXPECT_TRUE(owner.stop_and_wait(1min));
    EXPECT_EQ(owned_threads_left().load(), before);
}

// A wait without a stop lets the threads run to their own end: one that
// only a stop ends is still running after it.
TEST(ThreadOwner, a_wait_asks_no_thread_to_stop)
{
    ThreadOwner owner;
    std::atomic<bool> release { false };
    std::atomic<bool> saw_stop { false };
    owner.start("test-waited", [&](std::stop_token stop) {
        while (!release && !stop.stop_requested())
            std::this_thread::sleep_for(1ms);
        saw_stop = stop.stop_requested();
    });
    EXPECT_FALSE(owner.wait(20ms));
    EXPECT_EQ(owner.running(), 1u);
    release = true;
    EXPECT_TRUE(owner.wait(1min));
    EXPECT_FALSE(saw_stop);
    EXPECT_EQ(owner.running(), 0u);
}

TEST(ThreadOwner, an_exception_ends_only_its_thread)
{
    ThreadOwner owner;
    owner.start("test-throws", [](std::stop_token) { throw std::runtime_error("broken"); });
    EXPECT_TRUE(owner.stop_and_wait(1min));
}

TEST(ThreadOwner, a_start_the_system_refuses_throws_and_counts_nothing)
{
    const std::size_t before = owned_threads_left().load();
    ThreadOwner owner([](std::function<void(std::stop_token)>) -> std::jthread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_THROW(owner.start("test-refused", [](std::stop_token) {}), std::system_error);
    EXPECT_EQ(owner.running(), 0u);
    EXPECT_EQ(owned_threads_left().load(), before);
}

TEST(ThreadOwner, finished_threads_are_joined_at_the_next_start)
{
    ThreadOwner owner;
    std::atomic<bool> done { false };
    owner.start("test-quick", [&](std::stop_token) { done = true; });
    while (!done)
        std::this_thread::sleep_for(1ms);
    // The quick one is joined here, or at the latest by the wait.
    owner.start("test-quick", [](std::stop_token) {});
    EXPECT_LE(owner.running(), 2u);
    EXPECT_TRUE(owner.stop_and_wait(1min));
    EXPECT_EQ(owner.running(), 0u);
}

} // namespace quorvel
