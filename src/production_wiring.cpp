/*
 * Fills the maker settings from build constants and builds the watch loop's services as lambdas
 * over concrete pieces. Each call to make_renderer creates a fresh engine and hands it the
 * caller's stop flag. One toast notifier is shared by every copy of the services, and the update
 * check holds its own copy of the maker's key.
 */
#include "production_wiring.hpp"

#include "build_config.hpp"
#include "fetch/edge.hpp"
#include "integration/activation.hpp"
#include "integration/brand_icon.hpp"
#include "integration/toast_notifier.hpp"
#include "update/update_check.hpp"
#include "update/usage_ping.hpp"

#include <ctime>
#include <fmt/format.h>
#include <thread>

namespace quorvel {

namespace {

// Adapts an owned EdgeEngine to the runtime's PageRenderer interface, passing each render call
// straight through.
class EngineRenderer : public runtime::PageRenderer {
public:
    explicit EngineRenderer(fetch::EdgeEngine engine)
        : engine_(std::move(engine))
    { }
    Result<RenderedPage> render_page(std::string_view url) override
    {
        return engine_.render_page(url);
    }

private:
    fetch::EdgeEngine engine_;
};

} // namespace

update::MakerSettings built_in_maker_settings()
{
    update::MakerSettings settings;
    settings.update_public_key = std::string(kUpdatePublicKey);
    // A build without a ping server sends nothing.
    if (!kPingServerHost.empty())
        settings.ping_url = fmt::format("https://{}{}", kPingServerHost, update::kPingPath);
    return settings;
}

runtime::LoopServices production_loop_services(const update::MakerSettings& maker)
{
    runtime::LoopServices services;
    services.make_renderer = [](std::shared_ptr<const std::atomic<bool>> stop)
        -> Result<std::unique_ptr<runtime::PageRenderer>> {
        // If the engine cannot be created, its error is returned as the renderer's error, so the
        // loop sees why no renderer exists.
        auto engine = fetch::EdgeEngine::create();
        if (!engine)
            return std::unexpected<Error>(engine.error());
        // The stop flag goes to the engine before the engine is wrapped, so the engine can observe
        // the loop's quit.
        engine->set_stop_signal(std::move(stop));
        return std::make_unique<EngineRenderer>(std::move(*engine));
    };
    // Owned by the loop's services: the delivery thread ends, and is waited
    // for, when the last copy of them goes with the loop.
    services.show_toast = [toasts = std::shared_ptr(integration::make_app_toast_notifier())](
                              const ToastRequest& request, records::NotifySound sound) {
        toasts->deliver(request, sound);
    };
    // The registration installs the brand icon's files, which the desktop
    // entry names.
    services.register_app_identity = [] {
        integration::register_app_identity(
            [](std::uint32_t side) { return integration::brand_icon_rgba(side).rgba; });
    };
    services.check_update
        = [key = maker.update_public_key] { return update::check_update_in_loop(key); };
    services.unix_now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    // Local time comes from the same epoch-seconds source as unix_now, converted through
    // runtime::local_time_of.
    services.local_now
        = [] { return runtime::local_time_of(static_cast<std::int64_t>(std::time(nullptr))); };
    services.monotonic_now = [] { return std::chrono::steady_clock::now(); };
    services.random_between = runtime::secure_random_between;
    services.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    return services;
}

} // namespace quorvel
