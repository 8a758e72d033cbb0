// The notification service's capabilities, asked over the session bus with
// a time limit of our own: libnotify's query waits the bus's default 25
// seconds for a service that never answers. The call runs on a main context
// of its own, which wakes every few milliseconds, so a raised stop flag
// cancels it at once instead of at the deadline.

#include "platform/notifier.hpp"

#include <algorithm>
#include <cstdint>
#include <gio/gio.h>

namespace quorvel::platform {

namespace {

// How often a pending call looks at the stop flag.
constexpr guint kStopCheckMs = 20;

struct CapsCall {
    bool done = false;
    GVariant* reply = nullptr;
};

void on_caps_reply(GObject* bus, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<CapsCall*>(data);
    GError* error = nullptr;
    call->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (error)
        g_error_free(error);
    call->done = true;
}

gboolean keep_ticking(gpointer)
{
    return G_SOURCE_CONTINUE;
}

// Calls GetCapabilities and waits for its reply, its failure, the bus's
// timeout (what is left of `limit`) or the stop flag, on the calling
// thread's own context.
GVariant* call_get_capabilities(GDBusConnection* bus, const WaitLimit& limit)
{
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    CapsCall call;
    // At least one millisecond: 0 would mean the bus's default wait.
    int timeout = static_cast<int>(std::max<std::int64_t>(limit.remaining().count(), 1));
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout, cancellable, on_caps_reply, &call);
    GSource* tick = g_timeout_source_new(kStopCheckMs);
    g_source_set_callback(tick, keep_ticking, nullptr, nullptr);
    g_source_attach(tick, context);
    // The reply callback always runs: after an answer, a failure, the bus's
    // timeout or the cancellation.
    while (!call.done) {
        if (limit.stopped() && !g_cancellable_is_cancelled(cancellable))
            g_cancellable_cancel(cancellable);
        g_main_context_iteration(context, TRUE);
    }
    g_source_destroy(tick);
    g_source_unref(tick);
    g_object_unref(cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return call.reply;
}

} // namespace

std::optional<std::vector<std::string>> notification_server_caps(const WaitLimit& limit)
{
    if (limit.stopped())
        return std::nullopt;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error)
            g_error_free(error);
        return std::nullopt;
    }
    GVariant* reply = call_get_capabilities(bus, limit);
    g_object_unref(bus);
    if (!reply)
        return std::nullopt;
    std::vector<std::string> caps;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const gchar* name = nullptr;
    while (g_variant_iter_loop(names, "&s", &name))
        caps.emplace_back(name);
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return caps;
}

} // namespace quorvel::platform
