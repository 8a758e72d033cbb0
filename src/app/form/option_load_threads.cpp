#include "app/form/option_load_threads.hpp"

#include <condition_variable>
#include <mutex>

namespace quorvel::app::form {

struct OptionLoads::Ticket::State {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    std::size_t running = 0; // guarded by mutex
};

OptionLoads::Ticket::Ticket(std::shared_ptr<State> state)
    : state_(std::move(state))
{
    std::lock_guard hold(state_->mutex);
    ++state_->running;
}

OptionLoads::Ticket::~Ticket()
{
    if (!state_)
        return;
    std::lock_guard hold(state_->mutex);
    --state_->running;
    state_->ended.notify_all();
}

OptionLoads::OptionLoads()
    : state_(std::make_shared<Ticket::State>())
{ }

OptionLoads::Ticket OptionLoads::enter() const
{
    return Ticket(state_);
}

std::shared_ptr<const std::atomic<bool>> OptionLoads::stop_signal() const
{
    return state_->stop;
}

bool OptionLoads::stop_requested() const
{
    return state_->stop->load();
}

std::size_t OptionLoads::running() const
{
    std::lock_guard hold(state_->mutex);
    return state_->running;
}

void OptionLoads::start(std::string name, std::function<void()> body) const
{
    threads_->start(std::move(name), [body = std::move(body)](std::stop_token) { body(); });
}

bool OptionLoads::stop_and_wait(std::chrono::milliseconds limit) const
{
    state_->stop->store(true);
    return threads_->stop_and_wait(limit);
}

OptionLoads& window_option_loads()
{
    // Never destroyed: a loader thread that outlasted the wait at quit may
    // still hold a ticket while the process ends.
    static OptionLoads* loads = new OptionLoads();
    return *loads;
}

} // namespace quorvel::app::form
