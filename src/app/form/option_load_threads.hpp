#pragma once
// The running filter-option loads of the window. Their threads belong to
// this object: at quit the window asks them to stop (each thread's
// std::stop_token) and waits a little for them, so each load gives up, and
// its engine ends its browser and removes its profile folder before the
// process goes. A load that outlasts the wait stays counted
// (core/thread_owner.hpp), and the program then ends without the
// libraries' exit handlers.

#include "core/thread_owner.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace quorvel::app::form {

class OptionLoads {
public:
    /// Loads started and not joined yet.
    std::size_t running() const;

    /// Starts a load's thread named `name`, owned by this object; `body`
    /// gets the thread's stop token. Throws std::system_error when no
    /// thread can be started.
    void start(std::string name, std::function<void(std::stop_token)> body) const;

    /// Asks every load to stop, then waits until none runs, at most
    /// `limit`, and joins their threads; true when none runs any more.
    [[nodiscard]] bool stop_and_wait(std::chrono::milliseconds limit) const;

private:
    std::shared_ptr<ThreadOwner> threads_ = std::make_shared<ThreadOwner>();
};

/// The window's loads: the ones `start_option_load` starts by default. The
/// shell calls `window_option_loads().stop_and_wait(…)` when it quits.
OptionLoads& window_option_loads();

} // namespace quorvel::app::form
