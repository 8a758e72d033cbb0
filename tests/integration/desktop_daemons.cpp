/*
 * Test helpers that start real session desktop services. NotificationDaemon runs dunst, BusMonitor
 * runs dbus-monitor on the notification interface and collects its output, and RecordingOpener
 * records the URLs handed to it. Each constructor waits up to 30 seconds for its service, and
 * records a test failure rather than throwing when it is not ready. Each destructor kills the
 * process group and reaps the child, so an object must outlive every use of its service. The
 * monitor's reader thread and RecordingOpener share their text and lists under a mutex.
 */
#include "desktop_daemons.hpp"

#include "support/process.hpp"
#include "support/wait_until.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <unistd.h>

namespace test_support {

namespace fs = std::filesystem;

bool eventually(const std::function<bool()>& ready)
{
    // The label names what was waited for when the 30-second limit runs out.
    return static_cast<bool>(wait_until(ready, std::chrono::seconds(30), "a desktop daemon"));
}

static bool notification_service_owned()
{
    // Asks the bus whether anyone owns the notification name; with --print-reply the answer is
    // printed as text, so ownership shows as "boolean true".
    auto result = run_process({ "dbus-send", "--session", "--print-reply",
        "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
        "string:org.freedesktop.Notifications" });
    return result.out.find("boolean true") != std::string::npos;
}

NotificationDaemon::NotificationDaemon(std::optional<std::string> config)
{
    // Never the user's own configuration.
    fs::path file = "/etc/xdg/dunst/dunstrc";
    if (config) {
        file = config_ / "dunstrc";
        write_file(file, *config);
    }
    auto started = platform::spawn_process("/usr/bin/dunst", { "-config", file.string() });
    if (!started) {
        ADD_FAILURE() << "dunst: " << started.error().message();
        return;
    }
    // The child is kept only after a successful spawn, so the destructor has nothing to kill when
    // starting failed.
    dunst_.emplace(std::move(*started));
    if (!eventually(notification_service_owned))
        ADD_FAILURE() << "dunst never took the notification service's name";
}

NotificationDaemon::~NotificationDaemon()
{
    if (dunst_) {
        dunst_->kill_group();
        dunst_->wait();
    }
}

void NotificationDaemon::invoke_default_action()
{
    auto result = run_process({ "dunstctl", "action", "0" });
    EXPECT_EQ(result.exit_code, 0) << result.err;
}

BusMonitor::BusMonitor()
{
    auto started = platform::spawn_process("/usr/bin/dbus-monitor",
        { "--session", "interface='org.freedesktop.Notifications'" }, { .capture_stdout = true });
    if (!started) {
        ADD_FAILURE() << "dbus-monitor: " << started.error().message();
        return;
    }
    monitor_.emplace(std::move(*started));
    int fd = monitor_->take_stdout();
    // The thread owns the descriptor: it reads until end of file or an error, appends each chunk
    // under the lock, then closes it.
    reader_ = std::thread([this, fd] {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            std::lock_guard lock(mutex_);
            text_.append(buffer, static_cast<std::size_t>(n));
        }
        close(fd);
    });
    // The monitor announces itself by losing its own name once it became one.
    if (!eventually([this] { return text().find("member=NameLost") != std::string::npos; }))
        ADD_FAILURE() << "dbus-monitor never became a monitor";
}

BusMonitor::~BusMonitor()
{
    if (monitor_) {
        monitor_->kill_group();
        monitor_->wait();
    }
    // The join comes after the kill, since the reader's read returns 0 only once the monitor's end
    // of the pipe is closed.
    if (reader_.joinable())
        reader_.join();
}

std::string BusMonitor::text()
{
    std::lock_guard lock(mutex_);
    return text_;
}

std::string BusMonitor::notify_call()
{
    std::string call;
    eventually([&] {
        std::string all = text();
        // The call runs from the Notify member line to the first int32 argument line after it; if
        // none arrives within 30 seconds the result is empty.
        auto start = all.find("member=Notify\n");
        if (start == std::string::npos)
            return false;
        auto end = all.find("\n   int32 ", start);
        if (end == std::string::npos)
            return false;
        call = all.substr(start, end - start);
        return true;
    });
    return call;
}

void RecordingOpener::open(std::string_view url)
{
    std::lock_guard lock(mutex_);
    urls_.emplace_back(url);
    // Waking every waiter lets wait_for_urls see the new entry at once.
    changed_.notify_all();
}

std::vector<std::string> RecordingOpener::wait_for_urls()
{
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups; on timeout the list is returned as it is,
    // possibly empty.
    changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !urls_.empty(); });
    return urls_;
}

} // namespace test_support
