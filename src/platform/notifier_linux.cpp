#include "platform/notifier.hpp"

#include "core/thread_owner.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <libnotify/notify.h>
#include <mutex>
#include <set>

namespace quorvel::platform {

struct Notifier::State {
    NotifierIdentity identity;
    LinkHandler on_link;
    SoundPlayer play_sound;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    // The thread started; without it every show fails at once.
    bool started = false;
    // Touched only on the notifier's thread.
    std::set<NotifyNotification*> live;
    std::atomic<std::size_t> live_count { 0 };
    // Set while a show runs on the thread; a caller that gave up on it
    // leaves it set until the server answers or its call times out.
    std::atomic<bool> busy { false };
    // Raised with the thread's stop: a show under way gives up its wait for
    // the service at once.
    std::atomic<bool> stopping { false };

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

bool server_has(const std::vector<std::string>& caps, std::string_view name)
{
    return std::find(caps.begin(), caps.end(), name) != caps.end();
}

Result<void> show_here(
    Notifier::State& state, const NotificationRequest& request, const WaitLimit& limit)
{
    // Asked with our own time limit: a service that owns the name but never
    // answers fails here, before libnotify's calls would wait 25 s each.
    auto caps = notification_server_caps(limit);
    if (!caps)
        return fail("알림 서비스가 응답하지 않습니다");
    bool markup = server_has(*caps, "body-markup");
    bool plays_sound = server_has(*caps, "sound");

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

// How long the notifier's end waits for its thread.
constexpr std::chrono::seconds kStopWait { 1 };

// libnotify logs its connection failures itself; the caller reports
// failures in its own words, so those lines would only repeat them.
void drop_log_line(const gchar*, GLogLevelFlags, const gchar*, gpointer)
{ }

void thread_body(const std::shared_ptr<Notifier::State>& state, const std::stop_token& stop)
{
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
        {
            // Posted rather than called: a quit before the loop runs would
            // be lost.
            Notifier::State* raw = state.get();
            std::stop_callback quit_on_stop(stop, [raw] {
                raw->stopping = true;
                GMainLoop* loop = raw->loop;
                post(*raw, [loop] { g_main_loop_quit(loop); });
            });
            g_main_loop_run(state->loop);
        }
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
        // The thread owns a share of the state: it may outlive the notifier.
        thread_.start(
            "quorvel-notify", [state = state_](std::stop_token stop) { thread_body(state, stop); });
        state_->started = true;
    } catch (...) {
        // Without its thread every show fails, and the fallback takes over.
    }
}

Notifier::~Notifier()
{
    // The stop quits the thread's loop. The service's capabilities are
    // asked in a way that the stop ends at once. A server that answers them
    // and then never answers the show itself holds the thread in
    // libnotify's bus call for up to 25 s; the program does not wait for
    // that. Such a thread stays counted as left running, so the program's
    // end skips the libraries' exit handlers (GLib's among them) while it
    // may still be inside them.
    (void)thread_.stop_and_wait(kStopWait);
}

Result<void> Notifier::show(const NotificationRequest& request, const WaitLimit& limit)
{
    if (!state_->started)
        return fail("알림 스레드를 시작하지 못했습니다");
    if (state_->busy)
        return fail("알림 서비스가 앞선 알림에 아직 답하지 않았습니다");
    auto promise = std::make_shared<std::promise<Result<void>>>();
    auto future = promise->get_future();
    // The task owns what it uses: the caller may have given up and gone by
    // the time it runs.
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    State* state = state_.get();
    // The thread's own wait ends at the deadline or when the notifier goes:
    // the caller's stop flag may be gone by the time the task runs, and
    // `abandoned` stands in for it.
    const WaitLimit thread_limit { limit.deadline, &state_->stopping };
    post(*state_, [state, promise, abandoned, request, thread_limit] {
        if (*abandoned) {
            promise->set_value(fail("취소됨"));
            return;
        }
        state->busy = true;
        Result<void> outcome;
        try {
            outcome = show_here(*state, request, thread_limit);
        } catch (...) {
            outcome = fail("알림 표시 중 예외");
        }
        // Free before the caller learns the outcome, so its next show never
        // finds the thread still marked busy.
        state->busy = false;
        promise->set_value(std::move(outcome));
    });
    using namespace std::chrono_literals;
    while (future.wait_for(std::min<std::chrono::milliseconds>(limit.remaining(), 20ms))
        != std::future_status::ready) {
        if (limit.stopped() || limit.expired()) {
            *abandoned = true;
            return fail(limit.stopped() ? "중단됨" : "알림 서비스가 제때 응답하지 않았습니다");
        }
    }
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
    // g_markup_escape_text reads its input as UTF-8 and may step past the
    // end of a cut sequence, so it only ever sees valid text.
    char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    char* escaped = g_markup_escape_text(valid, -1);
    std::string out(escaped);
    g_free(escaped);
    g_free(valid);
    return out;
}

} // namespace quorvel::platform
