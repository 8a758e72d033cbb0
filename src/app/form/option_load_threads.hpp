#pragma once
// The running filter-option loads of the window. Their threads are detached,
// so at quit the window raises their shared stop signal and waits a little
// for them: each load then gives up, and its engine ends its browser and
// removes its profile folder before the process goes.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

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

    /// Raises the stop signal, then waits until no load runs, at most
    /// `limit`; true when none runs any more.
    [[nodiscard]] bool stop_and_wait(std::chrono::milliseconds limit) const;

private:
    std::shared_ptr<Ticket::State> state_;
};

/// The window's loads: the ones `start_option_load` starts by default. The
/// shell calls `window_option_loads().stop_and_wait(…)` when it quits.
OptionLoads& window_option_loads();

} // namespace quorvel::app::form
