#include "support/desktop_daemons.hpp"

#include "support/expect_error.hpp"
#include "support/process.hpp"
#include "support/wait_until.hpp"

#include <chrono>
#include <future>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quorvel {

namespace test_support {

namespace fs = std::filesystem;

bool eventually(const std::function<bool()>& ready)
{
    // The cap is 30 seconds. On timeout only false comes back; the wait's message is dropped.
    return static_cast<bool>(wait_until(ready, std::chrono::seconds(30), "a desktop daemon"));
}

static bool notification_service_owned()
{
    // Asks the bus daemon itself whether any connection owns the notification name, and reads the
    // printed reply as text.
    auto result = run_process({ "dbus-send", "--session", "--print-reply",
        "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
        "string:org.freedesktop.Notifications" });
    return result.out.find("boolean true") != std::string::npos;
}

NotificationDaemon::NotificationDaemon(std::optional<std::string> config)
{
    // Never the user's own configuration.
    fs::path file = "/etc/xdg/dunst/dunstrc";
    // Given text is written into the object's own temporary folder, and dunst reads that file
    // instead.
    if (config) {
        file = config_ / "dunstrc";
        write_file(file, *config);
    }
    auto started = platform::spawn_process("/usr/bin/dunst", { "-config", file.string() });
    EXPECT_OK(started) << "dunst";
    // With no process started the wait is skipped; the failure is already recorded.
    if (!started)
        return;
    dunst_.emplace(std::move(*started));
    if (!eventually(notification_service_owned))
        ADD_FAILURE() << "dunst never took the notification service's name";
}

NotificationDaemon::~NotificationDaemon()
{
    if (dunst_) {
        // The dunst process is stopped through kill_group and then reaped with wait.
        dunst_->kill_group();
        dunst_->wait();
    }
}

void NotificationDaemon::invoke_default_action()
{
    auto result = run_process({ "dunstctl", "action", "0" });
    EXPECT_EQ(result.exit_code, 0) << result.err;
}

struct SilentNotificationService::State {
    // Each service has its own main context and loop, so its bus callbacks run only on its own
    // thread.
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = nullptr;
    std::mutex mutex;
    // Stored invocations keep their reference until the destructor drops them; none is ever
    // answered.
    std::vector<GDBusMethodInvocation*> held;
};

namespace {

constexpr const char* kSilentInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// Every method of the interface, Notify and the rest, lands here. The invocation is stored and no
// reply is sent, so each caller waits until its own timeout.
void hold_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
    GDBusMethodInvocation* invocation, gpointer data)
{
    auto* state = static_cast<SilentNotificationService::State*>(data);
    // The mutex is needed because calls_held reads the vector from the test thread while the loop
    // thread appends to it.
    std::lock_guard lock(state->mutex);
    state->held.push_back(invocation); // never answered
}

} // namespace

SilentNotificationService::SilentNotificationService()
    : state_(std::make_unique<State>())
{
    std::promise<std::string> ready;
    auto owned = ready.get_future();
    // The constructor blocks on the future until the thread has set it, so the reference to the
    // local promise is used only while the promise exists.
    thread_ = std::thread([this, &ready] {
        // Making the new context the thread default ties the connection created below to this
        // thread's loop.
        g_main_context_push_thread_default(state_->context);
        // A connection of its own, so the test process's shared session
        // connection (used by the notifier under test) stays a client.
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (address)
            state_->bus = g_dbus_connection_new_for_address_sync(address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                    | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
        g_free(address);
        std::string problem;
        if (state_->bus) {
            GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kSilentInterface, nullptr);
            // Only method calls are handled; the property get and set slots are null.
            static const GDBusInterfaceVTable vtable { hold_call, nullptr, nullptr, {} };
            g_dbus_connection_register_object(state_->bus, "/org/freedesktop/Notifications",
                info->interfaces[0], &vtable, state_.get(), nullptr, nullptr);
            g_dbus_node_info_unref(info);
            GVariant* reply = g_dbus_connection_call_sync(state_->bus, "org.freedesktop.DBus",
                "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
            guint32 result = 0;
            if (reply) {
                g_variant_get(reply, "(u)", &result);
                g_variant_unref(reply);
            }
            // A missing reply leaves result at 0, which counts as not owning the name too.
            if (result != 1)
                problem = "the notification service's name was not ours";
        }
        // A GLib error is assigned last, so its message replaces the name message.
        if (error) {
            problem = error->message;
            g_error_free(error);
        }
        ready.set_value(problem);
        // Without a connection there is nothing to serve, so the thread ends right away and the
        // destructor's join returns.
        if (state_->bus)
            g_main_loop_run(state_->loop);
        g_main_context_pop_thread_default(state_->context);
    });
    std::string problem = owned.get();
    if (!problem.empty())
        ADD_FAILURE() << "silent notification service: " << problem;
}

SilentNotificationService::~SilentNotificationService()
{
    GMainLoop* loop = state_->loop;
    // The quit is posted as an idle source on the service's own context, so g_main_loop_quit runs
    // on the loop thread.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer data) {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop, nullptr);
    g_source_attach(quit, state_->context);
    g_source_unref(quit);
    thread_.join();
    // Held invocations are released only after the thread has ended, so none can be added
    // meanwhile.
    for (GDBusMethodInvocation* call : state_->held)
        g_object_unref(call);
    if (state_->bus) {
        g_dbus_connection_close_sync(state_->bus, nullptr, nullptr);
        g_object_unref(state_->bus);
    }
    g_main_loop_unref(state_->loop);
    g_main_context_unref(state_->context);
}

std::size_t SilentNotificationService::calls_held()
{
    std::lock_guard lock(state_->mutex);
    return state_->held.size();
}

BusMonitor::BusMonitor()
{
    auto started = platform::spawn_process("/usr/bin/dbus-monitor",
        { "--session", "interface='org.freedesktop.Notifications'" }, { .capture_stdout = true });
    EXPECT_OK(started) << "dbus-monitor";
    if (!started)
        return;
    monitor_.emplace(std::move(*started));
    // The pipe's descriptor passes to the reader thread, which closes it when done.
    int fd = monitor_->take_stdout();
    reader_ = std::thread([this, fd] {
        char buffer[4096];
        for (;;) {
            // read returns 0 once dbus-monitor's output closes, or -1 on error; either ends the
            // thread.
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
        // Killing the monitor closes its output, which ends the reader's loop so the join can
        // return.
        monitor_->kill_group();
        monitor_->wait();
    }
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
        // The call runs from the "member=Notify" line up to, not including, the line of its int32
        // timeout argument. Both markers must be present, because output arrives in chunks and a
        // call may be only half recorded.
        auto start = all.find("member=Notify\n");
        if (start == std::string::npos)
            return false;
        auto end = all.find("\n   int32 ", start);
        if (end == std::string::npos)
            return false;
        call = all.substr(start, end - start);
        return true;
    });
    // After the 30 second wait with no complete call, the result is still empty.
    return call;
}

void RecordingOpener::open(std::string_view url)
{
    std::lock_guard lock(mutex_);
    urls_.emplace_back(url);
    changed_.notify_all();
}

std::vector<std::string> RecordingOpener::wait_for_urls()
{
    std::unique_lock lock(mutex_);
    // After 30 seconds the wait gives up and returns the list as it is, possibly empty.
    changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !urls_.empty(); });
    return urls_;
}

} // namespace test_support

} // namespace quorvel
