#include "platform/child_reaper.hpp"

#include "core/thread_owner.hpp"
#include "platform/unique_fd.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <map>
#include <mutex>
#include <poll.h>
#include <stop_token>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quorvel::platform {

namespace {

// A descriptor that becomes readable when the child `pid` ends; -1 when
// none can be opened. Called through syscall(): glibc 2.36's <sys/pidfd.h>
// declares pidfd_open without C linkage.
int open_pidfd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Waits on a pidfd of each child (readable once the child has ended) and
// reaps that child alone with waitpid(pid, WNOHANG), instead of reacting to
// SIGCHLD: a signal handler would race with the code that waits for its own
// children (the browser engine, the command runner), and waitpid(-1) would
// steal their exit statuses. An eventfd wakes the thread for a new child
// and for its stop. The thread belongs to the program's background owner,
// which stops it and waits for it at the program's end.
class Reaper {
public:
    ChildTicket adopt(pid_t pid)
    {
        bool start_thread = false;
        ChildTicket ticket = 0;
        {
            std::lock_guard lock(mutex_);
            ticket = ++last_ticket_;
            // A child that has already ended still has a pidfd: it is a
            // zombie until reaped. Without one (no descriptor left) the
            // child is checked at every wake and on a slow timer.
            Child child { pid, UniqueFd(open_pidfd(pid)) };
            children_.emplace(ticket, std::move(child));
            start_thread = !running_;
            running_ = true;
        }
        // Started outside the lock: the owner may be stopping and waiting
        // for this very thread's last collection, which takes the lock.
        if (start_thread) {
            try {
                background_threads().start(
                    "quorvel-reaper", [this](std::stop_token stop) { run(stop); });
            } catch (...) {
                // Without a thread the children are collected at the next
                // adoption; nothing else can be done here.
                std::lock_guard lock(mutex_);
                running_ = false;
            }
        }
        wake();
        return ticket;
    }

    void terminate(ChildTicket ticket)
    {
        std::lock_guard lock(mutex_);
        if (auto it = children_.find(ticket); it != children_.end())
            ::kill(it->second.pid, SIGTERM);
    }

    std::size_t pending()
    {
        std::lock_guard lock(mutex_);
        return children_.size();
    }

private:
    struct Child {
        pid_t pid;
        UniqueFd pidfd; // -1 when none could be opened
    };

    // Only the reaper's thread reaps, under the lock, so a child in the map
    // is never reaped yet and its pid names no other process.
    void collect_ended()
    {
        for (auto it = children_.begin(); it != children_.end();) {
            int status = 0;
            pid_t r = ::waitpid(it->second.pid, &status, WNOHANG);
            // ECHILD: someone else reaped it, or it was never ours.
            if (r == it->second.pid || (r < 0 && errno == ECHILD))
                it = children_.erase(it);
            else
                ++it;
        }
    }

    void wake()
    {
        if (!wake_fd_)
            return;
        std::uint64_t one = 1;
        (void)!::write(wake_fd_.get(), &one, sizeof one);
    }

    void drain_wakes()
    {
        std::uint64_t count = 0;
        (void)!::read(wake_fd_.get(), &count, sizeof count);
    }

    void run(std::stop_token stop)
    {
        try {
            reap_until_done(stop);
        } catch (...) {
            // Only an exhausted memory throws here: the next adoption
            // starts a new thread.
            std::lock_guard lock(mutex_);
            running_ = false;
        }
    }

    void reap_until_done(const std::stop_token& stop)
    {
        std::stop_callback wake_on_stop(stop, [this] { wake(); });
        std::vector<pollfd> watched;
        for (;;) {
            bool unwatched = !wake_fd_;
            {
                std::lock_guard lock(mutex_);
                collect_ended();
                // The end of the thread is decided under the lock, so an
                // adoption either sees it running or starts a new one. With
                // no child left it sleeps on until the next one or the stop:
                // a thread that ended unjoined would stay behind until the
                // owner's next start or stop.
                if (stop.stop_requested()) {
                    running_ = false;
                    return;
                }
                watched.clear();
                watched.push_back(pollfd { wake_fd_.get(), POLLIN, 0 });
                for (const auto& [ticket, child] : children_) {
                    if (child.pidfd)
                        watched.push_back(pollfd { child.pidfd.get(), POLLIN, 0 });
                    else
                        unwatched = true;
                }
            }
            // The descriptors stay open while polled: only this thread
            // closes them, by reaping.
            int timeout_ms = unwatched ? 1000 : -1;
            if (::poll(watched.data(), watched.size(), timeout_ms) > 0 && watched[0].revents != 0)
                drain_wakes();
        }
    }

    std::mutex mutex_;
    std::map<ChildTicket, Child> children_; // guarded by mutex_
    ChildTicket last_ticket_ = 0; // guarded by mutex_
    bool running_ = false; // guarded by mutex_: a thread is reaping
    UniqueFd wake_fd_ { ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) };
};

Reaper& reaper()
{
    // Never destroyed: its thread may still be collecting while the
    // process ends.
    static Reaper* instance = new Reaper();
    return *instance;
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
