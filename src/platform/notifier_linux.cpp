#include "platform/notifier.hpp"

#include <atomic>
#include <exception>
#include <future>
#include <libnotify/notify.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>

namespace platform {

struct Notifier::State {
    NotifierIdentity identity;
    LinkHandler on_link;
    SoundPlayer play_sound;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    // Touched only on the notifier's thread.
    std::set<NotifyNotification*> live;
    std::atomic<std::size_t> live_count { 0 };

    ~State()
    {
        if (loop)
            g_main_loop_unref(loop);
        if (context)
            g_main_context_unref(context);
    }
};

namespace {

struct ActionData {
    Notifier::State* state;
    std::string link;
};

void free_action_data(gpointer data)
{
    delete static_cast<ActionData*>(data);
}

void on_action(NotifyNotification* notification, char*, gpointer data)
{
    auto* action = static_cast<ActionData*>(data);
    try {
        if (action->state->on_link)
            action->state->on_link(action->link);
    } catch (...) {
        // A failing opener must not take the notifier's thread down.
    }
    // A clicked notification has done its work; servers such as dunst would
    // otherwise keep it until it expires.
    notify_notification_close(notification, nullptr);
}

void on_closed(NotifyNotification* notification, gpointer data)
{
    auto* state = static_cast<Notifier::State*>(data);
    if (state->live.erase(notification) > 0) {
        state->live_count = state->live.size();
        g_object_unref(notification);
    }
}

gboolean run_task(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

// Runs `task` on the notifier's thread. A task that never runs (the loop
// stopped first) is destroyed unrun, which breaks the caller's promise.
void post(Notifier::State& state, std::function<void()> task)
{
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source, run_task, new std::function<void()>(std::move(task)), delete_task);
    g_source_attach(source, state.context);
    g_source_unref(source);
}

bool server_has(GList* caps, const char* name)
{
    for (GList* it = caps; it; it = it->next) {
        if (g_strcmp0(static_cast<const char*>(it->data), name) == 0)
            return true;
    }
    return false;
}

Result<void> show_here(Notifier::State& state, const NotificationRequest& request)
{
    GList* caps = notify_get_server_caps();
    bool markup = server_has(caps, "body-markup");
    bool plays_sound = server_has(caps, "sound");
    g_list_free_full(caps, g_free);

    std::string body = markup ? notification_markup_escape(request.body) : request.body;
    NotifyNotification* notification = notify_notification_new(request.summary.c_str(),
        body.c_str(), state.identity.icon.empty() ? nullptr : state.identity.icon.c_str());
    notify_notification_set_hint(
        notification, "desktop-entry", g_variant_new_string(state.identity.desktop_entry.c_str()));
    if (request.sound_name)
        notify_notification_set_hint(
            notification, "sound-name", g_variant_new_string(request.sound_name->c_str()));
    if (request.suppress_sound)
        notify_notification_set_hint(notification, "suppress-sound", g_variant_new_boolean(TRUE));
    if (request.default_link) {
        notify_notification_add_action(notification, "default", "열기", on_action,
            new ActionData { &state, *request.default_link }, free_action_data);
    }
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        std::string id = fmt::format("button-{}", i);
        notify_notification_add_action(notification, id.c_str(), request.buttons[i].label.c_str(),
            on_action, new ActionData { &state, request.buttons[i].link }, free_action_data);
    }
    g_signal_connect(notification, "closed", G_CALLBACK(on_closed), &state);

    GError* error = nullptr;
    if (!notify_notification_show(notification, &error)) {
        std::string message = error ? error->message : "알 수 없는 오류";
        if (error)
            g_error_free(error);
        g_object_unref(notification);
        return fail(message);
    }
    state.live.insert(notification);
    state.live_count = state.live.size();
    if (request.sound_name && !request.suppress_sound && !plays_sound && state.play_sound) {
        try {
            state.play_sound(*request.sound_name);
        } catch (...) {
            // A sound that cannot be played leaves the notification shown.
        }
    }
    return {};
}

// libnotify logs its connection failures itself; the caller reports
// failures in its own words, so those lines would only repeat them.
void drop_log_line(const gchar*, GLogLevelFlags, const gchar*, gpointer)
{ }

void thread_body(Notifier::State* state)
{
    pthread_setname_np(pthread_self(), "quorvel-notify");
    try {
        static std::once_flag quiet;
        std::call_once(quiet, [] {
            g_log_set_handler("libnotify",
                static_cast<GLogLevelFlags>(
                    G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                drop_log_line, nullptr);
        });
        g_main_context_push_thread_default(state->context);
        notify_init(state->identity.app_name.c_str());
        g_main_loop_run(state->loop);
        for (NotifyNotification* notification : state->live)
            g_object_unref(notification);
        state->live.clear();
        state->live_count = 0;
        notify_uninit();
        // Tasks posted after the loop stopped are destroyed unrun here.
        while (g_main_context_iteration(state->context, FALSE)) { }
        g_main_context_pop_thread_default(state->context);
    } catch (...) {
        // Every step above is plain C; this keeps a fault inside the thread.
    }
}

} // namespace

Notifier::Notifier(NotifierIdentity identity, LinkHandler on_link, SoundPlayer play_sound)
    : state_(std::make_shared<State>())
{
    state_->identity = std::move(identity);
    state_->on_link = std::move(on_link);
    state_->play_sound = std::move(play_sound);
    state_->context = g_main_context_new();
    state_->loop = g_main_loop_new(state_->context, FALSE);
    try {
        state_->thread = std::thread(thread_body, state_.get());
    } catch (...) {
        // Without its thread every show fails, and the fallback takes over.
    }
}

Notifier::~Notifier()
{
    if (!state_->thread.joinable())
        return;
    GMainLoop* loop = state_->loop;
    // Posted rather than called: a quit before the loop runs would be lost.
    post(*state_, [loop] { g_main_loop_quit(loop); });
    state_->thread.join();
}

Result<void> Notifier::show(const NotificationRequest& request)
{
    if (!state_->thread.joinable())
        return fail("알림 스레드를 시작하지 못했습니다");
    auto promise = std::make_shared<std::promise<Result<void>>>();
    auto future = promise->get_future();
    State* state = state_.get();
    post(*state_, [state, promise, &request] {
        try {
            promise->set_value(show_here(*state, request));
        } catch (...) {
            promise->set_value(fail("알림 표시 중 예외"));
        }
    });
    try {
        return future.get();
    } catch (const std::future_error&) {
        return fail("알림 스레드가 끝났습니다");
    }
}

std::size_t Notifier::open_notifications()
{
    return state_->live_count;
}

std::string notification_markup_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

} // namespace platform
