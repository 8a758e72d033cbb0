#pragma once
// Threads with an owner. A thread that is still inside a library (libcurl,
// OpenSSL, GLib) when `exit` runs that library's clean-up crashes the
// process, so every thread the program starts belongs to a ThreadOwner,
// which asks it to stop (std::stop_token) and waits for it, with a limit,
// before the program ends. A thread that outlasts the limit stays counted in
// owned_threads_left(); the program's entry then ends the process without
// running the libraries' exit handlers.

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel {

/// Threads started through any ThreadOwner of the process and not joined
/// yet: running ones, and ones given up on after a wait that ran out.
inline std::atomic<std::size_t>& owned_threads_left() noexcept
{
    static std::atomic<std::size_t> count { 0 };
    return count;
}

/// Starts the thread of a task; tests replace it to make a start fail as
/// the system can (std::system_error), which cannot be caused on demand.
using ThreadStarter = std::function<std::jthread(std::function<void(std::stop_token)>)>;

inline std::jthread start_system_thread(std::function<void(std::stop_token)> body)
{
    return std::jthread(std::move(body));
}

class ThreadOwner {
public:
    explicit ThreadOwner(ThreadStarter starter = start_system_thread)
        : starter_(std::move(starter))
    { }
    ThreadOwner(const ThreadOwner&) = delete;
    ThreadOwner& operator=(const ThreadOwner&) = delete;

    /// Asks every thread to stop and joins the ones that have ended. One
    /// still running (its stop_and_wait ran out) is let go: it stays counted
    /// in owned_threads_left(), so the process ends without exit handlers.
    ~ThreadOwner()
    {
        std::lock_guard hold(tasks_mutex_);
        for (Task& task : tasks_) {
            task.thread.request_stop();
            if (has_ended(task))
                join(task);
            else
                task.thread.detach();
        }
    }

    /// Starts `body` on a new thread named `name` (at most 15 bytes). An
    /// exception that leaves `body` ends the thread, never the process.
    /// Throws std::system_error when no thread can be started.
    void start(std::string name, std::function<void(std::stop_token)> body)
    {
        std::lock_guard hold(tasks_mutex_);
        reap_ended();
        auto ended = std::make_shared<bool>(false);
        std::jthread thread = starter_([shared = shared_, ended, name = std::move(name),
                                           body = std::move(body)](std::stop_token token) {
            pthread_setname_np(pthread_self(), name.c_str());
            try {
                body(token);
            } catch (...) {
                // Each body reports its own failures; nothing escapes.
            }
            {
                std::lock_guard ended_hold(shared->mutex);
                *ended = true;
            }
            shared->ended.notify_all();
        });
        ++owned_threads_left();
        tasks_.push_back(Task { std::move(thread), std::move(ended) });
    }

    /// Asks every thread to stop, then waits until all have ended, at most
    /// `limit`, and joins them. True when no thread of this owner is left.
    [[nodiscard]] bool stop_and_wait(std::chrono::milliseconds limit)
    {
        std::lock_guard hold(tasks_mutex_);
        for (Task& task : tasks_)
            task.thread.request_stop();
        return wait_locked(limit);
    }

    /// Waits until every thread has ended by itself, at most `limit`,
    /// without asking any to stop, and joins them. True when no thread of
    /// this owner is left.
    [[nodiscard]] bool wait(std::chrono::milliseconds limit)
    {
        std::lock_guard hold(tasks_mutex_);
        return wait_locked(limit);
    }

    /// Threads of this owner not joined yet.
    std::size_t running() const
    {
        std::lock_guard hold(tasks_mutex_);
        return tasks_.size();
    }

private:
    // With tasks_mutex_ held.
    bool wait_locked(std::chrono::milliseconds limit)
    {
        {
            std::unique_lock ended_hold(shared_->mutex);
            shared_->ended.wait_for(ended_hold, limit, [&] {
                return std::all_of(
                    tasks_.begin(), tasks_.end(), [](const Task& t) { return *t.ended; });
            });
        }
        reap_ended();
        return tasks_.empty();
    }

    struct Task {
        std::jthread thread;
        std::shared_ptr<bool> ended; // guarded by Shared::mutex
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
    };

    bool has_ended(const Task& task) const
    {
        std::lock_guard hold(shared_->mutex);
        return *task.ended;
    }

    static void join(Task& task)
    {
        task.thread.join();
        --owned_threads_left();
    }

    // Joins the threads whose bodies have returned (quick: they are ending).
    void reap_ended()
    {
        std::erase_if(tasks_, [&](Task& task) {
            if (!has_ended(task))
                return false;
            join(task);
            return true;
        });
    }

    ThreadStarter starter_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    mutable std::mutex tasks_mutex_;
    std::vector<Task> tasks_; // guarded by tasks_mutex_
};

/// The owner of the program's background threads that no window or command
/// waits for itself (the usage ping). The program's entry stops and waits
/// for them before it returns. Never destroyed: its threads may outlive a
/// wait that ran out.
inline ThreadOwner& background_threads()
{
    static ThreadOwner* owner = new ThreadOwner();
    return *owner;
}

} // namespace quorvel
