#pragma once
// A mutex that is poisoned for good once a holder leaves it through an
// exception: whatever it guards may then be half-changed, so every later
// lock fails instead of handing out the damaged state.

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

class PoisonMutex {
public:
    class Guard {
    public:
        explicit Guard(PoisonMutex& owner)
            : owner_(&owner)
            , exceptions_at_entry_(std::uncaught_exceptions())
        { }
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr))
            , exceptions_at_entry_(other.exceptions_at_entry_)
        { }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (!owner_)
                return;
            // More exceptions in flight than at entry: the holder is leaving
            // by stack unwinding.
            if (std::uncaught_exceptions() > exceptions_at_entry_)
                owner_->poisoned_ = true;
            owner_->mutex_.unlock();
        }

    private:
        PoisonMutex* owner_;
        int exceptions_at_entry_;
    };

    /// Blocks until the mutex is free; nullopt when it is poisoned.
    std::optional<Guard> lock()
    {
        mutex_.lock();
        if (poisoned_) {
            mutex_.unlock();
            return std::nullopt;
        }
        return std::optional<Guard>(std::in_place, *this);
    }

    bool is_poisoned()
    {
        std::lock_guard hold(mutex_);
        return poisoned_;
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false; // guarded by mutex_
};
