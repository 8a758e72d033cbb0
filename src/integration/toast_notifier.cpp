#include "integration/toast_notifier.hpp"

#include "core/console.hpp"
#include "integration/activation.hpp"
#include "integration/app_icon.hpp"
#include "integration/identity.hpp"
#include "platform/sound.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fmt/format.h>
#include <mutex>
#include <stop_token>

namespace quorvel::integration {

struct ToastNotifier::Shared {
    struct Pending {
        ToastRequest request;
        records::NotifySound sound;
    };

    ToastSenders senders;
    ToastNotifierOptions options;
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<Pending> queue; // guarded by mutex
    std::size_t dropped = 0; // guarded by mutex
    bool delivering = false; // guarded by mutex
    bool started = false; // guarded by mutex: the delivery thread runs
    // Raised with the thread's stop, for the senders' time limits.
    std::atomic<bool> stopping { false };

    void run(const std::stop_token& stop);
};

ToastNotifier::ToastNotifier(ToastSenders senders, ToastNotifierOptions options)
    : shared_(std::make_shared<Shared>())
{
    shared_->senders = std::move(senders);
    shared_->options = options;
}

ToastNotifier::~ToastNotifier()
{
    // The stop raises `stopping`: a delivery under way gives up its wait
    // for the senders at once.
    (void)thread_.stop_and_wait(kToastStopWait);
}

void ToastNotifier::deliver(ToastRequest request, records::NotifySound sound)
{
    Shared& shared = *shared_;
    std::lock_guard lock(shared.mutex);
    if (shared.options.capacity == 0)
        return;
    if (shared.queue.size() >= shared.options.capacity) {
        shared.queue.pop_front();
        ++shared.dropped;
    }
    shared.queue.push_back({ std::move(request), sound });
    if (!shared.started) {
        try {
            thread_.start(
                "quorvel-toast", [state = shared_](std::stop_token stop) { state->run(stop); });
            shared.started = true;
        } catch (...) {
            // Without its thread no toast is shown; the alert lines remain.
            shared.queue.clear();
            return;
        }
    }
    shared.changed.notify_all();
}

bool ToastNotifier::wait_until_idle(std::chrono::milliseconds limit)
{
    Shared& shared = *shared_;
    std::unique_lock lock(shared.mutex);
    return shared.changed.wait_for(
        lock, limit, [&] { return shared.queue.empty() && !shared.delivering; });
}

void ToastNotifier::Shared::run(const std::stop_token& stop)
{
    std::stop_callback raise_stopping(stop, [this] { stopping = true; });
    ToastOutage outage;
    outage.absence = options.absence;
    for (;;) {
        Pending next;
        std::size_t dropped_now = 0;
        {
            std::unique_lock lock(mutex);
            delivering = false;
            changed.notify_all();
            changed.wait(lock, stop, [this] { return !queue.empty(); });
            // Toasts still waiting at the stop are dropped.
            if (stop.stop_requested())
                return;
            next = std::move(queue.front());
            queue.pop_front();
            dropped_now = std::exchange(dropped, 0);
            delivering = true;
        }
        // Every step catches what it throws: an exception that left the
        // thread would end the whole process.
        try {
            if (dropped_now > 0)
                print_err_line(fmt::format(
                    "[notify] 알림 대기열이 가득 차 토스트 {}개를 버렸습니다", dropped_now));
            deliver_toast(next.request, next.sound, senders, options.limits, outage, &stopping);
        } catch (...) {
            // One toast lost; the next ones are still delivered.
        }
    }
}

namespace {

void play_theme_event(const std::string& event)
{
    (void)platform::play_sound_file(platform::sound_theme_file(event));
}

void open_activation_link(const std::string& link)
{
    follow_open_link(link, [](std::string_view url) { open_url(url); });
}

// The notification service's side of the program's notifier, connected at
// its first use. libnotify is bound to the thread and main context it first
// ran on, and clicks on shown notifications arrive there long after the
// toast was delivered: one platform notifier serves every toast.
struct AppNotifier {
    std::once_flag made;
    std::unique_ptr<platform::Notifier> notifier;

    Result<void> show(
        const platform::NotificationRequest& request, const platform::WaitLimit& limit)
    {
        std::call_once(made, [this] {
            notifier = std::make_unique<platform::Notifier>(
                platform::NotifierIdentity { std::string(kAppDisplayName),
                    std::string(kAppIdentifier), notification_icon() },
                open_activation_link, play_theme_event);
        });
        return notifier->show(request, limit);
    }
};

} // namespace

std::unique_ptr<ToastNotifier> make_app_toast_notifier()
{
    auto service = std::make_shared<AppNotifier>();
    return std::make_unique<ToastNotifier>(
        ToastSenders {
            [service](const platform::NotificationRequest& request,
                const platform::WaitLimit& limit) { return service->show(request, limit); },
            send_with_notify_send },
        ToastNotifierOptions { .capacity = kToastQueueCapacity,
            .absence = kSenderAbsence,
            .limits = { .notify = kNotifyTimeLimit, .fallback = kFallbackTimeLimit } });
}

} // namespace quorvel::integration
