#pragma once
// The real desktop parts of notification tests, inside the private session
// that tests/support/desktop_session.sh gives every desktop test: the dunst
// notification daemon and a dbus-monitor that records what reached the bus.

#include "platform/processes.hpp"
#include "support/temp_dir.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {

namespace test_support {

/// Waits for `ready` with a generous cap that only guards against a hang.
bool eventually(const std::function<bool()>& ready);

/// Runs dunst until the object goes; the constructor returns once it owns
/// the notification service's bus name.
class NotificationDaemon {
public:
    /// With the configuration Debian installs (bodies read as markup), or
    /// with the given configuration text.
    explicit NotificationDaemon(std::optional<std::string> config = std::nullopt);
    ~NotificationDaemon();
    NotificationDaemon(const NotificationDaemon&) = delete;
    NotificationDaemon& operator=(const NotificationDaemon&) = delete;

    /// Invokes the default action of the newest notification (dunstctl).
    void invoke_default_action();

private:
    TempDir config_;
    std::optional<platform::ChildProcess> dunst_;
};

/// Owns the notification service's bus name and never answers a call: the
/// calls are held until the object goes. Stands in for a hung desktop.
class SilentNotificationService {
public:
    /// Returns once the name is owned.
    SilentNotificationService();
    ~SilentNotificationService();
    SilentNotificationService(const SilentNotificationService&) = delete;
    SilentNotificationService& operator=(const SilentNotificationService&) = delete;

    /// How many calls arrived (and went unanswered) so far.
    std::size_t calls_held();

    struct State;

private:
    std::unique_ptr<State> state_;
    std::thread thread_;
};

/// Records every message of the notification interface on the session bus.
class BusMonitor {
public:
    BusMonitor();
    ~BusMonitor();
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    /// Everything recorded so far.
    std::string text();
    /// The first Notify call recorded, up to its closing timeout argument;
    /// "" when none arrived (after waiting for one).
    std::string notify_call();

private:
    std::optional<platform::ChildProcess> monitor_;
    std::thread reader_;
    std::mutex mutex_;
    std::string text_;
};

/// Stands in for the browser: records the URLs it is asked to open.
class RecordingOpener {
public:
    void open(std::string_view url);
    /// The URLs opened so far, after waiting until there is at least one.
    std::vector<std::string> wait_for_urls();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> urls_;
};

} // namespace test_support

} // namespace quorvel
