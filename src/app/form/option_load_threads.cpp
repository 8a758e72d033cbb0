#include "app/form/option_load_threads.hpp"

namespace quorvel::app::form {

std::size_t OptionLoads::running() const
{
    return threads_->running();
}

void OptionLoads::start(std::string name, std::function<void(std::stop_token)> body) const
{
    threads_->start(std::move(name), std::move(body));
}

bool OptionLoads::stop_and_wait(std::chrono::milliseconds limit) const
{
    return threads_->stop_and_wait(limit);
}

OptionLoads& window_option_loads()
{
    // Never destroyed: a loader thread that outlasted the wait at quit may
    // still run while the process ends.
    static OptionLoads* loads = new OptionLoads();
    return *loads;
}

} // namespace quorvel::app::form
