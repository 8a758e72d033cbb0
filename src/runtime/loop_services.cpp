#include "runtime/loop_services.hpp"

#include "fetch/edge.hpp"
#include "integration/activation.hpp"
#include "integration/toast.hpp"
#include "update/update_check.hpp"

#include <ctime>
#include <fmt/format.h>
#include <sodium.h>
#include <thread>

namespace {

class EngineRenderer : public PageRenderer {
public:
    explicit EngineRenderer(fetch::EdgeEngine engine)
        : engine_(std::move(engine))
    { }
    Result<std::string> render_page(std::string_view url) override
    {
        return engine_.render_page(url);
    }

private:
    fetch::EdgeEngine engine_;
};

} // namespace

std::uint64_t secure_random_between(std::uint64_t low, std::uint64_t high)
{
    if (high <= low)
        return low;
    // sodium_init is safe to call repeatedly and from several threads. When
    // the system's random source is unusable, the wait is the lower bound.
    if (sodium_init() < 0)
        return low;
    const std::uint64_t span = high - low;
    if (span == UINT64_MAX) {
        std::uint64_t any = 0;
        randombytes_buf(&any, sizeof any);
        return any;
    }
    // randombytes_uniform takes a 32-bit bound only: draw 64 bits and
    // reject the top part that would favour small values.
    const std::uint64_t count = span + 1;
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % count + 1) % count;
    for (;;) {
        std::uint64_t draw = 0;
        randombytes_buf(&draw, sizeof draw);
        if (draw <= limit)
            return low + draw % count;
    }
}

LocalTime local_time_of(std::int64_t unix_seconds)
{
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm parts {};
    if (localtime_r(&t, &parts) == nullptr)
        return LocalTime { 0, "00:00:00" };
    return LocalTime { parts.tm_hour,
        fmt::format("{:02}:{:02}:{:02}", parts.tm_hour, parts.tm_min, parts.tm_sec) };
}

LoopServices production_loop_services()
{
    LoopServices services;
    services.make_renderer =
        [](std::shared_ptr<const std::atomic<bool>> stop) -> Result<std::unique_ptr<PageRenderer>> {
        auto engine = fetch::EdgeEngine::create();
        if (!engine)
            return std::unexpected<Error>(engine.error());
        engine->set_stop_signal(std::move(stop));
        return std::make_unique<EngineRenderer>(std::move(*engine));
    };
    services.show_toast = [](const Alert& alert, NotifySound sound, const std::atomic<bool>& stop) {
        show_toast(alert, sound, &stop);
    };
    services.register_app_identity = [] { register_app_identity(); };
    services.check_update = [] { return check_update_in_loop(); };
    services.unix_now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    services.local_now
        = [] { return local_time_of(static_cast<std::int64_t>(std::time(nullptr))); };
    services.monotonic_now = [] { return std::chrono::steady_clock::now(); };
    services.random_between = secure_random_between;
    services.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    return services;
}
