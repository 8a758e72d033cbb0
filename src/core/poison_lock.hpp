#pragma once
// A lock that owns what it guards and hands it out only while locked. It is
// poisoned for good once a holder leaves through an exception: the value may
// then be half-changed, so every later lock fails instead of handing out the
// damaged state.

#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorvel {

template <class T>
class PoisonLock {
public:
    template <class... Args>
    explicit PoisonLock(Args&&... args)
        : value_(std::forward<Args>(args)...)
    { }

    PoisonLock(const PoisonLock&) = delete;
    PoisonLock& operator=(const PoisonLock&) = delete;

    /// Runs `f(value)` while holding the lock. Returns what `f` returns
    /// (wrapped in an optional; `true` for a void `f`), or nullopt (`false`)
    /// when the lock is poisoned and `f` did not run. An exception from `f`
    /// poisons the lock and propagates. A caller that goes on without its
    /// change having been made says so.
    template <class F> [[nodiscard]] auto with_locked(F&& f)
    {
        using R = std::invoke_result_t<F, T&>;
        std::unique_lock hold(mutex_);
        if constexpr (std::is_void_v<R>) {
            if (poisoned_)
                return false;
            PoisonOnUnwind mark(poisoned_);
            std::forward<F>(f)(value_);
            return true;
        } else {
            if (poisoned_)
                return std::optional<R>();
            PoisonOnUnwind mark(poisoned_);
            return std::optional<R>(std::forward<F>(f)(value_));
        }
    }

    bool is_poisoned() const
    {
        std::lock_guard hold(mutex_);
        return poisoned_;
    }

private:
    // Marks the lock poisoned when the holder leaves by stack unwinding:
    // more exceptions are in flight than when it entered.
    class PoisonOnUnwind {
    public:
        explicit PoisonOnUnwind(bool& poisoned)
            : poisoned_(poisoned)
            , exceptions_at_entry_(std::uncaught_exceptions())
        { }
        PoisonOnUnwind(const PoisonOnUnwind&) = delete;
        PoisonOnUnwind& operator=(const PoisonOnUnwind&) = delete;
        ~PoisonOnUnwind()
        {
            if (std::uncaught_exceptions() > exceptions_at_entry_)
                poisoned_ = true;
        }

    private:
        bool& poisoned_;
        int exceptions_at_entry_;
    };

    mutable std::mutex mutex_;
    bool poisoned_ = false; // guarded by mutex_
    T value_;               // guarded by mutex_
};

} // namespace quorvel
