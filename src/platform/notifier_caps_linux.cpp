// The notification service's capabilities, asked over the session bus with
// a time limit of our own: libnotify's query waits the bus's default 25
// seconds for a service that never answers.

#include "platform/notifier.hpp"

#include <algorithm>
#include <cstdint>
#include <gio/gio.h>

namespace quorvel::platform {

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
    // At least one millisecond: 0 would mean the bus's default wait.
    int timeout = static_cast<int>(std::max<std::int64_t>(limit.remaining().count(), 1));
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications",
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "GetCapabilities",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        if (error)
            g_error_free(error);
        return std::nullopt;
    }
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
