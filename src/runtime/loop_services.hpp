#pragma once
// Everything the watch loop needs from outside itself, as one set of
// replaceable pieces: the page renderer, the notifications, the update
// check, the clocks, the random wait and sleeping. The program's entry
// passes the real ones; tests run many cycles in milliseconds with their own
// clock and sleep.

#include "core/rendered_page.hpp"
#include "core/result.hpp"
#include "records/enums.hpp"
#include "core/toast_request.hpp"
#include "records/update_manifest.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::runtime {

/// Renders a list page to its HTML after its scripts have run, with the
/// address the document finally came from.
class PageRenderer {
public:
    virtual ~PageRenderer() = default;
    virtual Result<RenderedPage> render_page(std::string_view url) = 0;
};

/// The local wall-clock time of one moment.
struct LocalTime {
    /// 0 to 23.
    int hour = 0;
    /// "%H:%M:%S".
    std::string text;
};

struct LoopServices {
    /// Creates the loop's renderer. `stop` is raised when the loop must end:
    /// a render in progress then gives up within about a second. The error
    /// is the renderer's not-found message when no browser is installed.
    std::function<Result<std::unique_ptr<PageRenderer>>(
        std::shared_ptr<const std::atomic<bool>> stop)>
        make_renderer;
    /// Hands the desktop notification of an alert, with the given sound,
    /// over for delivery and returns at once: a notification service that
    /// is slow or silent holds up neither the polls nor a stop.
    std::function<void(const ToastRequest&, records::NotifySound)> show_toast;
    /// Registers the notification identity and the URL scheme.
    std::function<void()> register_app_identity;
    /// The hourly update check: a newer release, if one is offered.
    std::function<std::optional<records::UpdateManifest>()> check_update;
    /// Now, Unix seconds (UTC).
    std::function<std::int64_t()> unix_now;
    /// Now, local wall-clock time.
    std::function<LocalTime()> local_now;
    /// A monotonic clock for the hourly update check.
    std::function<std::chrono::steady_clock::time_point()> monotonic_now;
    /// A whole number drawn uniformly from [low, high], both included.
    std::function<std::uint64_t(std::uint64_t low, std::uint64_t high)> random_between;
    /// Sleeps for the duration (at most one slice of a wait).
    std::function<void(std::chrono::milliseconds)> sleep;
    /// The lines about files the legacy folder's migration left behind that
    /// were already said in this process (by the desktop start, which
    /// migrates just before it starts the loop): the loop's own migration
    /// does not say them again.
    std::vector<std::string> legacy_lines_said;
};

/// A uniform draw from [low, high] over the whole 64-bit range, from
/// libsodium's generator.
std::uint64_t secure_random_between(std::uint64_t low, std::uint64_t high);

/// The local time of a Unix time, in the system's time zone.
LocalTime local_time_of(std::int64_t unix_seconds);

} // namespace quorvel::runtime
