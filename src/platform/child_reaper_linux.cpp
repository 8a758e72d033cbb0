#include "platform/child_reaper.hpp"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>

namespace quorvel::platform {

namespace {

// Polls its children with waitpid(pid, WNOHANG) instead of reacting to
// SIGCHLD: a signal handler would race with the code that waits for its own
// children (the browser engine, the command runner), and waitpid(-1) would
// steal their exit statuses.
class Reaper {
public:
    ~Reaper()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    ChildTicket adopt(pid_t pid)
    {
        std::lock_guard lock(mutex_);
        ChildTicket ticket = ++last_ticket_;
        children_.emplace(ticket, pid);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (...) {
                // Without a thread the children are collected at the next
                // adoption or at exit; nothing else can be done here.
            }
        }
        wake_.notify_all();
        return ticket;
    }

    void terminate(ChildTicket ticket)
    {
        std::lock_guard lock(mutex_);
        if (auto it = children_.find(ticket); it != children_.end())
            ::kill(it->second, SIGTERM);
    }

    std::size_t pending()
    {
        std::lock_guard lock(mutex_);
        return children_.size();
    }

private:
    void collect_ended()
    {
        for (auto it = children_.begin(); it != children_.end();) {
            int status = 0;
            pid_t r = waitpid(it->second, &status, WNOHANG);
            // ECHILD: someone else reaped it, or it was never ours.
            if (r == it->second || (r < 0 && errno == ECHILD))
                it = children_.erase(it);
            else
                ++it;
        }
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "quorvel-reaper");
        try {
            std::unique_lock lock(mutex_);
            for (;;) {
                collect_ended();
                if (stopping_)
                    return;
                if (children_.empty())
                    wake_.wait(lock);
                else
                    wake_.wait_for(lock, std::chrono::milliseconds(200));
            }
        } catch (...) {
            // Nothing in the loop throws; this keeps a fault from ending the
            // whole program.
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<ChildTicket, pid_t> children_;
    ChildTicket last_ticket_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

Reaper& reaper()
{
    static Reaper instance;
    return instance;
}

} // namespace

ChildTicket reap_in_background(pid_t pid)
{
    return reaper().adopt(pid);
}

void terminate_child(ChildTicket ticket)
{
    reaper().terminate(ticket);
}

std::size_t children_awaiting_reap()
{
    return reaper().pending();
}

} // namespace quorvel::platform
