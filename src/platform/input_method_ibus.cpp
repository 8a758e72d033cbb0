#include "platform/input_method.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <utility>

namespace quorvel::platform {

namespace {

constexpr const char* kIbusService = "org.freedesktop.IBus";
constexpr const char* kPortalService = "org.freedesktop.portal.IBus";
constexpr const char* kIbusPath = "/org/freedesktop/IBus";
constexpr const char* kContextInterface = "org.freedesktop.IBus.InputContext";
// A key the input method does not answer within this time counts as not
// taken: a hung input method must not hang the window.
constexpr int kCallTimeoutMs = 1000;

// The capabilities the window's fields have: the syllable being composed is
// drawn by the window, and the fields take focus.
constexpr std::uint32_t kCapPreeditText = 1u << 0;
constexpr std::uint32_t kCapFocus = 1u << 3;
constexpr std::uint32_t kReleaseMask = 1u << 30;

std::string read_machine_id()
{
    for (const char* file : { "/var/lib/dbus/machine-id", "/etc/machine-id" }) {
        std::ifstream in(file);
        std::string id;
        if (in >> id && !id.empty())
            return id;
    }
    return {};
}

std::string config_home()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg != '\0')
        return xdg;
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) + "/.config" : std::string();
}

// The address of ibus-daemon's bus: IBUS_ADDRESS, else the line
// IBUS_ADDRESS= of the file the daemon writes for the display.
std::string ibus_address(const std::string& display)
{
    const char* env = std::getenv("IBUS_ADDRESS");
    if (env != nullptr && *env != '\0')
        return env;
    auto colon = display.rfind(':');
    std::string machine = read_machine_id();
    std::string config = config_home();
    if (colon == std::string::npos || machine.empty() || config.empty())
        return {};
    std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    if (auto dot = number.find('.'); dot != std::string::npos)
        number.resize(dot);
    if (host.empty())
        host = "unix";
    std::ifstream in(config + "/ibus/bus/" + machine + "-" + host + "-" + number);
    std::string line;
    constexpr std::string_view key = "IBUS_ADDRESS=";
    while (std::getline(in, line)) {
        if (line.starts_with(key))
            return line.substr(key.size());
    }
    return {};
}

// The text of an IBusText value: ("IBusText", {attachments}, text, attributes).
std::string ibus_text(GVariant* value)
{
    std::string text;
    GVariant* inner = g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)
        ? g_variant_get_variant(value)
        : g_variant_ref(value);
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_TUPLE) && g_variant_n_children(inner) >= 3) {
        GVariant* child = g_variant_get_child_value(inner, 2);
        if (g_variant_is_of_type(child, G_VARIANT_TYPE_STRING))
            text = g_variant_get_string(child, nullptr);
        g_variant_unref(child);
    }
    g_variant_unref(inner);
    return text;
}

class IbusInputMethod final : public InputMethod {
public:
    IbusInputMethod(
        GMainContext* context, GDBusConnection* connection, std::string service, std::string path)
        : context_(context)
        , connection_(connection)
        , service_(std::move(service))
        , path_(std::move(path))
    {
        g_main_context_push_thread_default(context_);
        subscription_ = g_dbus_connection_signal_subscribe(connection_, nullptr, kContextInterface,
            nullptr, path_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &IbusInputMethod::on_signal,
            this, nullptr);
        g_main_context_pop_thread_default(context_);
        call("SetCapabilities", g_variant_new("(u)", kCapPreeditText | kCapFocus));
    }

    ~IbusInputMethod() override
    {
        if (!lost_)
            call("Destroy", nullptr);
        g_dbus_connection_signal_unsubscribe(connection_, subscription_);
        // Signals already queued for this object must not run after it.
        while (g_main_context_iteration(context_, FALSE)) { }
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        g_main_context_unref(context_);
    }

    bool process_key(std::uint32_t keysym, std::uint32_t keycode, std::uint32_t state) override
    {
        // Another client of the same input method (the window toolkit's
        // own) may have taken the focus when the window was activated.
        if (focused_)
            call("FocusIn", nullptr);
        GVariant* reply = call("ProcessKeyEvent",
            g_variant_new("(uuu)", keysym, keycode >= 8 ? keycode - 8 : 0, state & ~kReleaseMask));
        bool taken = false;
        if (reply != nullptr) {
            gboolean handled = FALSE;
            g_variant_get(reply, "(b)", &handled);
            taken = handled != FALSE;
            g_variant_unref(reply);
        }
        // fcitx5 sends what a key did to the text (the syllable it finished,
        // the new composition) only after its answer; one more round trip
        // brings that in before the key's own text and the next event.
        ping();
        return taken;
    }

    void focus_in() override
    {
        focused_ = true;
        call("FocusIn", nullptr);
    }

    void focus_out() override
    {
        focused_ = false;
        call("FocusOut", nullptr);
    }

    void reset() override
    {
        call("Reset", nullptr);
        ping();
    }

    void set_cursor_location(int x, int y, int width, int height) override
    {
        call("SetCursorLocation", g_variant_new("(iiii)", x, y, width, height));
    }

    bool lost() const override { return lost_; }

    std::vector<InputMethodEvent> take_events() override
    {
        while (g_main_context_iteration(context_, FALSE)) { }
        return std::exchange(events_, {});
    }

private:
    // A call that waits for its reply, so that every signal the input method
    // sent while handling it has been received when it returns (the bus
    // keeps one connection's messages in order). Null on failure.
    GVariant* call(const char* method, GVariant* parameters)
    {
        if (lost_) {
            if (parameters != nullptr)
                g_variant_unref(g_variant_ref_sink(parameters));
            return nullptr;
        }
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(connection_, service_.c_str(), path_.c_str(),
            kContextInterface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
            nullptr, &error);
        if (error != nullptr) {
            note_failure(error);
            g_error_free(error);
        }
        if (reply != nullptr && std::string_view(method) != "ProcessKeyEvent") {
            g_variant_unref(reply);
            return nullptr;
        }
        return reply;
    }

    void ping()
    {
        if (lost_)
            return;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(connection_, service_.c_str(), path_.c_str(),
            "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
            kCallTimeoutMs, nullptr, &error);
        if (reply != nullptr)
            g_variant_unref(reply);
        if (error != nullptr) {
            note_failure(error);
            g_error_free(error);
        }
    }

    // An input method that does not answer in time, or whose bus went, is
    // given up: a hung one must not hold every key for its time limit.
    void note_failure(const GError* error)
    {
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
            || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)
            || g_dbus_connection_is_closed(connection_))
            lost_ = true;
    }

    static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* name,
        GVariant* parameters, gpointer self_pointer)
    {
        auto* self = static_cast<IbusInputMethod*>(self_pointer);
        std::string_view signal = name;
        InputMethodEvent event;
        if (signal == "CommitText" && g_variant_n_children(parameters) >= 1) {
            GVariant* text = g_variant_get_child_value(parameters, 0);
            event.kind = InputMethodEvent::Kind::commit;
            event.text = ibus_text(text);
            g_variant_unref(text);
            if (event.text.empty())
                return;
        } else if ((signal == "UpdatePreeditText" || signal == "UpdatePreeditTextWithMode")
            && g_variant_n_children(parameters) >= 3) {
            GVariant* text = g_variant_get_child_value(parameters, 0);
            GVariant* visible = g_variant_get_child_value(parameters, 2);
            event.kind = InputMethodEvent::Kind::preedit;
            if (g_variant_get_boolean(visible))
                event.text = ibus_text(text);
            g_variant_unref(text);
            g_variant_unref(visible);
        } else if (signal == "HidePreeditText") {
            event.kind = InputMethodEvent::Kind::preedit;
        } else if (signal == "ForwardKeyEvent"
            && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uuu)"))) {
            guint32 keysym = 0;
            guint32 keycode = 0;
            guint32 state = 0;
            g_variant_get(parameters, "(uuu)", &keysym, &keycode, &state);
            // The hand-back of a release needs nothing: the window's key
            // releases always reach it.
            if ((state & kReleaseMask) != 0)
                return;
            event.kind = InputMethodEvent::Kind::forward_key;
            event.keysym = keysym;
            event.keycode = keycode + 8;
            event.state = state;
        } else {
            return;
        }
        self->events_.push_back(std::move(event));
    }

    GMainContext* context_;
    GDBusConnection* connection_;
    std::string service_;
    std::string path_;
    guint subscription_ = 0;
    bool focused_ = false;
    bool lost_ = false;
    std::vector<InputMethodEvent> events_;
};

// Creates an input context on `connection` through `service`'s
// `interface`; the connection is handed over (or released on failure).
std::unique_ptr<InputMethod> create_context(
    GMainContext* context, GDBusConnection* connection, const char* service, const char* interface)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, service, kIbusPath, interface,
        "CreateInputContext", g_variant_new("(s)", "quorvel"), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) {
        g_error_free(error);
        g_object_unref(connection);
        g_main_context_unref(context);
        return nullptr;
    }
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string object_path = path;
    g_variant_unref(reply);
    return std::make_unique<IbusInputMethod>(context, connection, service, object_path);
}

} // namespace

std::unique_ptr<InputMethod> connect_input_method(const std::string& display)
{
    std::string address = ibus_address(display);
    if (!address.empty()) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_main_context_pop_thread_default(context);
        if (connection != nullptr) {
            g_dbus_connection_set_exit_on_close(connection, FALSE);
            if (auto method
                = create_context(context, connection, kIbusService, "org.freedesktop.IBus"))
                return method;
        } else {
            g_error_free(error);
            g_main_context_unref(context);
        }
    }
    // The portal: on the session bus the environment names (never one
    // started for the purpose), without starting a service for it.
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (session == nullptr || *session == '\0')
        return nullptr;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(session,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
            | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_main_context_pop_thread_default(context);
    if (connection == nullptr) {
        if (error != nullptr)
            g_error_free(error);
        g_main_context_unref(context);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return create_context(context, connection, kPortalService, "org.freedesktop.IBus.Portal");
}

} // namespace quorvel::platform
