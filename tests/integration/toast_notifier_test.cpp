// The delivery of toasts beside the watch loop: with senders that the tests
// hold and release (suite toast_notifier), and against a real notification
// daemon or a service that never answers in a private desktop session
// (suite desktop_toast_notifier).

#include "integration/activation.hpp"
#include "integration/identity.hpp"
#include "integration/toast_notifier.hpp"
#include "support/desktop_daemons.hpp"
#include "support/output_redirect.hpp"
#include "support/temp_dir.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>

namespace quorvel::integration {

using test_support::OutputRedirect;

using namespace std::chrono_literals;
using test_support::eventually;

namespace {

ToastRequest toast(const std::string& title)
{
    Listing listing;
    listing.id = title;
    listing.title = title;
    listing.unit_price = 1000;
    listing.url = "https://www.barotem.com/product/view/" + title;
    return { title, listing };
}

// Senders whose every show waits at a gate that the test opens, or until
// the delivery is stopped.
struct GatedSenders {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::vector<std::string> shown;
    int fallback_calls = 0;
    bool saw_stop = false;

    ToastSenders senders()
    {
        return { [this](const platform::NotificationRequest& request,
                     const platform::WaitLimit& limit) -> Result<void> {
                    std::unique_lock lock(mutex);
                    shown.push_back(request.summary);
                    changed.notify_all();
                    while (!open && !limit.stopped())
                        changed.wait_for(lock, 10ms);
                    saw_stop = saw_stop || limit.stopped();
                    if (limit.stopped())
                        return fail("중단됨");
                    return {};
                },
            [this](const FallbackText&, const platform::WaitLimit&) -> Result<void> {
                std::lock_guard lock(mutex);
                ++fallback_calls;
                return {};
            } };
    }
    bool wait_for_shows(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return shown.size() >= count; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// The names of the threads of this process.
std::vector<std::string> thread_names()
{
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name = test_support::read_file(task.path() / "comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        names.push_back(name);
    }
    return names;
}

} // namespace

// The loop hands toasts over while an earlier one is still held by the
// service, and they are shown in the order they came.
TEST(toast_notifier, hands_toasts_over_at_once_and_shows_them_in_order)
{
    GatedSenders gated;
    ToastNotifier notifier(gated.senders());
    notifier.deliver(toast("t1"), records::NotifySound::Default);
    ASSERT_TRUE(gated.wait_for_shows(1));
    notifier.deliver(toast("t2"), records::NotifySound::Default);
    notifier.deliver(toast("t3"), records::NotifySound::Default);
    EXPECT_FALSE(notifier.wait_until_idle(0ms));

    gated.release();
    ASSERT_TRUE(notifier.wait_until_idle(30s));
    std::lock_guard lock(gated.mutex);
    EXPECT_EQ(gated.shown, (std::vector<std::string> { "t1", "t2", "t3" }));
    EXPECT_EQ(gated.fallback_calls, 0);
}

TEST(toast_notifier, a_full_queue_drops_the_oldest_waiting_toasts_and_says_how_many_once)
{
    GatedSenders gated;
    ToastNotifier notifier(gated.senders(), { .capacity = 2 });
    notifier.deliver(toast("t1"), records::NotifySound::Default);
    ASSERT_TRUE(gated.wait_for_shows(1));
    for (const char* title : { "t2", "t3", "t4", "t5", "t6" })
        notifier.deliver(toast(title), records::NotifySound::Default);

    OutputRedirect captured_err(stderr);
    gated.release();
    ASSERT_TRUE(notifier.wait_until_idle(30s));
    EXPECT_EQ(captured_err.restore_and_read(),
        "[notify] 알림 대기열이 가득 차 토스트 3개를 버렸습니다\n");
    std::lock_guard lock(gated.mutex);
    EXPECT_EQ(gated.shown, (std::vector<std::string> { "t1", "t5", "t6" }));
}

// The notifier's end (the program's quit) stops the delivery under way at
// once and drops the toasts still waiting; nothing is reported.
TEST(toast_notifier, its_end_cuts_the_delivery_under_way_short_and_drops_the_rest)
{
    GatedSenders gated;
    auto notifier = std::make_unique<ToastNotifier>(gated.senders());
    notifier->deliver(toast("t1"), records::NotifySound::Default);
    notifier->deliver(toast("t2"), records::NotifySound::Default);
    ASSERT_TRUE(gated.wait_for_shows(1));

    OutputRedirect captured_err(stderr);
    notifier.reset();
    EXPECT_EQ(captured_err.restore_and_read(), "");
    std::lock_guard lock(gated.mutex);
    EXPECT_TRUE(gated.saw_stop);
    EXPECT_EQ(gated.shown, std::vector<std::string> { "t1" });
    EXPECT_EQ(gated.fallback_calls, 0);
}

// A service that owns its name and never answers: twenty alerts cost about
// one alert's time limits, not twenty, and the outage is one line.
TEST(desktop_toast_notifier, twenty_toasts_to_a_silent_service_cost_one_delivery_and_one_line)
{
    test_support::SilentNotificationService silent;
    auto notifier = make_app_toast_notifier();
    OutputRedirect captured_err(stderr);
    auto started = std::chrono::steady_clock::now();
    for (int alert = 1; alert <= 20; ++alert)
        notifier->deliver(toast(fmt::format("t{}", alert)), records::NotifySound::Default);
    // Twenty deliveries of 6 s each would take two minutes.
    bool idle = notifier->wait_until_idle(60s);
    double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string err = captured_err.restore_and_read();
    std::printf("twenty toasts to a silent service delivered (failed) in %.2f s\n", seconds);
    RecordProperty("twenty_toasts_seconds", fmt::format("{:.2f}", seconds));

    EXPECT_TRUE(idle);
    EXPECT_THAT(err, testing::StartsWith("[notify] 토스트 실패: "));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_GE(silent.calls_held(), 1u);
}

// Ended while its notification service holds a call: the delivery thread
// and the service's own thread are both gone when the notifier is, none
// left behind inside a bus call.
TEST(desktop_toast_notifier, its_end_leaves_no_thread_behind_in_a_call_to_a_silent_service)
{
    test_support::SilentNotificationService silent;
    auto notifier = make_app_toast_notifier();
    notifier->deliver(toast("t1"), records::NotifySound::Default);
    ASSERT_TRUE(eventually([&] { return silent.calls_held() >= 1; }));
    auto threads = thread_names();
    ASSERT_THAT(threads, testing::Contains("quorvel-notify"));
    ASSERT_THAT(threads, testing::Contains("quorvel-toast"));

    notifier.reset();
    threads = thread_names();
    EXPECT_THAT(threads, testing::Not(testing::Contains("quorvel-notify")));
    EXPECT_THAT(threads, testing::Not(testing::Contains("quorvel-toast")));
}

// Toasts delivered beside the loop keep their click action: a click on one
// opens its listing's page.
TEST(desktop_toast_notifier, a_click_on_a_delivered_toast_opens_its_page)
{
    test_support::NotificationDaemon daemon;
    test_support::RecordingOpener opener;
    auto service = std::make_shared<platform::Notifier>(
        platform::NotifierIdentity { std::string(kAppDisplayName), std::string(kAppIdentifier) },
        [&](const std::string& link) {
            follow_open_link(link, [&](std::string_view url) { opener.open(url); });
        },
        nullptr);
    ToastNotifier notifier(
        { [service](const platform::NotificationRequest& request,
              const platform::WaitLimit& limit) { return service->show(request, limit); },
            [](const FallbackText&, const platform::WaitLimit&) -> Result<void> {
                return fail("fallback used");
            } });
    notifier.deliver(toast("X1"), records::NotifySound::Silent);
    ASSERT_TRUE(notifier.wait_until_idle(30s));
    ASSERT_TRUE(eventually([&] { return service->open_notifications() == 1; }));

    daemon.invoke_default_action();
    EXPECT_EQ(opener.wait_for_urls(),
        std::vector<std::string> { "https://www.barotem.com/product/view/X1" });
}

} // namespace quorvel::integration
