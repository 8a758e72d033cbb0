#include "integration/toast_notifier.hpp"

#include "core/console.hpp"
#include "integration/activation.hpp"
#include "integration/app_icon.hpp"
#include "integration/identity.hpp"
#include "platform/sound.hpp"

#include <fmt/format.h>
#include <pthread.h>

namespace quorvel::integration {

ToastNotifier::ToastNotifier(ToastSenders senders, ToastNotifierOptions options)
    : senders_(std::move(senders))
    , options_(options)
{ }

ToastNotifier::~ToastNotifier()
{
    // The stop callback raises stopping_ before the join: a delivery under
    // way gives up its wait for the senders at once.
    thread_.request_stop();
    if (thread_.joinable())
        thread_.join();
}

void ToastNotifier::deliver(ToastRequest request, records::NotifySound sound)
{
    std::lock_guard lock(mutex_);
    if (options_.capacity == 0)
        return;
    if (queue_.size() >= options_.capacity) {
        queue_.pop_front();
        ++dropped_;
    }
    queue_.push_back({ std::move(request), sound });
    if (!thread_.joinable()) {
        try {
            thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
        } catch (...) {
            // Without its thread no toast is shown; the alert lines remain.
            queue_.clear();
            return;
        }
    }
    changed_.notify_all();
}

bool ToastNotifier::wait_until_idle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return queue_.empty() && !delivering_; });
}

void ToastNotifier::run(std::stop_token stop)
{
    pthread_setname_np(pthread_self(), "quorvel-toast");
    std::stop_callback raise_stopping(stop, [this] { stopping_ = true; });
    ToastOutage outage;
    outage.absence = options_.absence;
    for (;;) {
        Pending next;
        std::size_t dropped = 0;
        {
            std::unique_lock lock(mutex_);
            delivering_ = false;
            changed_.notify_all();
            changed_.wait(lock, stop, [this] { return !queue_.empty(); });
            // Toasts still waiting at the stop are dropped.
            if (stop.stop_requested())
                return;
            next = std::move(queue_.front());
            queue_.pop_front();
            dropped = std::exchange(dropped_, 0);
            delivering_ = true;
        }
        // Every step catches what it throws: an exception that left the
        // thread would end the whole process.
        try {
            if (dropped > 0)
                print_err_line(fmt::format(
                    "[notify] 알림 대기열이 가득 차 토스트 {}개를 버렸습니다", dropped));
            deliver_toast(next.request, next.sound, senders_, outage, &stopping_);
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
    return std::make_unique<ToastNotifier>(ToastSenders {
        [service](const platform::NotificationRequest& request, const platform::WaitLimit& limit) {
            return service->show(request, limit);
        },
        send_with_notify_send });
}

} // namespace quorvel::integration
