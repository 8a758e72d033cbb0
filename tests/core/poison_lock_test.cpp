/*
 * Checks PoisonLock. with_locked runs a callable on the guarded value under the lock and yields
 * the callable's result as an optional, or a bool when the callable returns nothing. An exception
 * that leaves the callable poisons the lock for good: later callables are skipped, and the result
 * is empty or false. Exceptions caught inside the callable, or calls made while another exception
 * is already unwinding, do not poison. Callers on many threads are serialised.
 */
#include "core/poison_lock.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {

TEST(poison_lock, hands_out_the_value_and_returns_what_the_holder_returns)
{
    PoisonLock<std::string> lock("abc");
    auto size = lock.with_locked([](std::string& s) {
        s += "d";
        return s.size();
    });
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, 4u);
    EXPECT_TRUE(lock.with_locked([](std::string& s) { EXPECT_EQ(s, "abcd"); }));
    EXPECT_FALSE(lock.is_poisoned());
}

TEST(poison_lock, an_exception_leaving_the_holder_poisons_for_good)
{
    PoisonLock<int> lock(1);
    // The (void) is there because the result of with_locked may not be dropped. The value 2
    // written before the throw is never read back, since every later holder is skipped.
    EXPECT_THROW((void)lock.with_locked([](int& v) {
        v = 2;
        throw std::runtime_error("half-changed");
    }),
        std::runtime_error);
    EXPECT_TRUE(lock.is_poisoned());
    bool ran = false;
    EXPECT_FALSE(lock.with_locked([&](int&) { ran = true; }));
    EXPECT_FALSE(lock.with_locked([&](int& v) { return v; }).has_value());
    EXPECT_FALSE(ran);
}

TEST(poison_lock, an_exception_caught_inside_the_holder_does_not_poison)
{
    PoisonLock<int> lock(0);
    EXPECT_TRUE(lock.with_locked([](int& v) {
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
            v = 7;
        }
    }));
    EXPECT_FALSE(lock.is_poisoned());
    EXPECT_EQ(lock.with_locked([](int& v) { return v; }).value_or(-1), 7);
}

TEST(poison_lock, locking_inside_an_unwinding_destructor_does_not_poison)
{
    // A holder entered while another exception is already in flight (from a
    // destructor during unwinding) leaves normally: no poisoning.
    PoisonLock<int> lock(0);
    struct Unwinder {
        PoisonLock<int>& lock;
        ~Unwinder()
        {
            EXPECT_TRUE(lock.with_locked([](int& v) { v = 5; }));
        }
    };
    try {
        Unwinder u { lock };
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) { }
    EXPECT_FALSE(lock.is_poisoned());
    EXPECT_EQ(lock.with_locked([](int& v) { return v; }).value_or(-1), 5);
}

TEST(poison_lock, holders_on_many_threads_are_serialised)
{
    PoisonLock<long> lock(0);
    std::vector<std::thread> threads;
    // Eight threads each increment 10000 times. The total of 80000 holds only if no two increments
    // overlap, since ++v on a long is not atomic.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                EXPECT_TRUE(lock.with_locked([](long& v) { ++v; }));
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(lock.with_locked([](long& v) { return v; }).value_or(-1), 80000);
}

} // namespace quorvel
