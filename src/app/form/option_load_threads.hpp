#pragma once
// The running filter-option loads of the window. Their threads belong to
// this object: at quit the window raises their shared stop signal and waits
// a little for them, so each load gives up, and its engine ends its browser
// and removes its profile folder before the process goes. A load that
// outlasts the wait stays counted (core/thread_owner.hpp), and the program
// then ends without the libraries' exit handlers.

#include "core/thread_owner.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace quorvel::app::form {

class OptionLoads {
public:
    OptionLoads();

    /// Held by a loader thread for its whole run.
    class Ticket {
    public:
        Ticket(Ticket&&) noexcept = default;
        Ticket& operator=(Ticket&&) = delete;
        Ticket(const Ticket&) = delete;
        ~Ticket();

    private:
        friend class OptionLoads;
        struct State;
        explicit Ticket(std::shared_ptr<State> state);
        std::shared_ptr<State> state_;
    };

    /// Counts a load as running until its ticket goes.
    Ticket enter() const;
    /// The signal every load started through this object reads.
    std::shared_ptr<const std::atomic<bool>> stop_signal() const;
    bool stop_requested() const;
    std::size_t running() const;

    /// Starts a load's thread named `name`, owned by this object. Throws
    /// std::system_error when no thread can be started.
    void start(std::string name, std::function<void()> body) const;

    /// Raises the stop signal, then waits until no load runs, at most
    /// `limit`, and joins their threads; true when none runs any more.
    [[nodiscard]] bool stop_and_wait(std::chrono::milliseconds limit) const;

private:
    std::shared_ptr<Ticket::State> state_;
    std::shared_ptr<ThreadOwner> threads_ = std::make_shared<ThreadOwner>();
};

/// The window's loads: the ones `start_option_load` starts by default. The
/// shell calls `window_option_loads().stop_and_wait(…)` when it quits.
OptionLoads& window_option_loads();

} // namespace quorvel::app::form
