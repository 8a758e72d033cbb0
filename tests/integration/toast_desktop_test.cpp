// Toasts against the real notification daemon (dunst) on a private session
// bus; run through tests/support/desktop_session.sh (suites desktop_*).

#include "adapters/barotem.hpp"
#include "integration/activation.hpp"
#include "integration/app_icon.hpp"
#include "integration/identity.hpp"
#include "integration/toast.hpp"
#include "integration/toast_notifier.hpp"
#include "support/desktop_daemons.hpp"
#include "support/output_redirect.hpp"
#include "support/scoped_env.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace quorvel::integration {

using namespace test_support;
using testing::HasSubstr;
using testing::Not;

namespace {

ToastRequest listing_alert(const std::string& title, const std::optional<std::string>& url)
{
    Listing listing {
        .quantity_min = 5, .id = "1", .title = title, .url = url, .unit_price = 1200
    };
    return { "▼ 새 최저단가", listing };
}

// A notifier like the program's own, whose clicks reach a recording opener
// and whose sounds are recorded instead of played.
struct TestNotifier {
    RecordingOpener opener;
    std::mutex sounds_mutex;
    std::vector<std::string> sounds;
    platform::Notifier notifier { { std::string(kAppDisplayName), std::string(kAppIdentifier) },
        [this](const std::string& link) {
            follow_open_link(link, [this](std::string_view url) { opener.open(url); });
        },
        [this](const std::string& event) {
            std::lock_guard lock(sounds_mutex);
            sounds.push_back(event);
        } };

    ToastSenders senders(bool* fallback_used)
    {
        return { [this](const platform::NotificationRequest& request,
                     const platform::WaitLimit& limit) { return notifier.show(request, limit); },
            [fallback_used](const FallbackText&, const platform::WaitLimit&) -> Result<void> {
                if (fallback_used)
                    *fallback_used = true;
                return {};
            } };
    }
};

// Delivers one toast through the program's own notifier and waits until its
// delivery ended; the notifier stays, so clicks can still arrive.
void deliver_and_wait(
    ToastNotifier& notifier, const ToastRequest& request, records::NotifySound sound)
{
    notifier.deliver(request, sound);
    EXPECT_TRUE(notifier.wait_until_idle(std::chrono::seconds(30)));
}

} // namespace

TEST(desktop_toast, daemon_receives_identity_texts_actions_and_sound)
{
    NotificationDaemon daemon;
    BusMonitor monitor;
    TestNotifier test;
    bool fallback_used = false;

    show_toast_with(listing_alert("<b>검</b> & 방패", "https://www.barotem.com/item/1"),
        records::NotifySound::Im, test.senders(&fallback_used), ToastTimeLimits {});

    EXPECT_FALSE(fallback_used);
    std::string call = monitor.notify_call();
    EXPECT_THAT(call, HasSubstr("string \"토링이\""));
    EXPECT_THAT(call, HasSubstr("string \"▼ 새 최저단가\""));
    // dunst reads markup in bodies: the title's tags arrive as text.
    EXPECT_THAT(call, HasSubstr("string \"1200원 · 5만\n&lt;b&gt;검&lt;/b&gt; &amp; 방패\""));
    EXPECT_THAT(call,
        HasSubstr("string \"default\"\n      string \"열기\"\n      string \"button-0\"\n      "
                  "string \"열기\""));
    EXPECT_THAT(call,
        HasSubstr(
            "string \"desktop-entry\"\n         variant             string \"Kelvask.Quorvel\""));
    EXPECT_THAT(call,
        HasSubstr(
            "string \"sound-name\"\n         variant             string \"message-new-instant\""));
    EXPECT_THAT(call, Not(HasSubstr("suppress-sound")));
    // dunst has no "sound" capability, so the program plays the sound itself.
    std::lock_guard lock(test.sounds_mutex);
    EXPECT_EQ(test.sounds, std::vector<std::string> { "message-new-instant" });
}

TEST(desktop_toast, body_goes_unescaped_to_a_daemon_without_markup)
{
    NotificationDaemon daemon("[global]\nmarkup = no\n");
    BusMonitor monitor;
    TestNotifier test;
    bool fallback_used = false;

    show_toast_with(listing_alert("<b>검</b> & 방패", std::nullopt), records::NotifySound::Default,
        test.senders(&fallback_used), ToastTimeLimits {});

    EXPECT_THAT(monitor.notify_call(), HasSubstr("string \"1200원 · 5만\n<b>검</b> & 방패\""));
}

TEST(desktop_toast, silent_asks_for_silence_and_plays_nothing)
{
    NotificationDaemon daemon;
    BusMonitor monitor;
    TestNotifier test;
    bool fallback_used = false;

    show_toast_with(listing_alert("조용한 매물", std::nullopt), records::NotifySound::Silent,
        test.senders(&fallback_used), ToastTimeLimits {});

    std::string call = monitor.notify_call();
    EXPECT_THAT(
        call, HasSubstr("string \"suppress-sound\"\n         variant             boolean true"));
    EXPECT_THAT(call, Not(HasSubstr("sound-name")));
    // Without a URL there is nothing to open: no actions at all.
    EXPECT_THAT(call, HasSubstr("array [\n   ]"));
    std::lock_guard lock(test.sounds_mutex);
    EXPECT_TRUE(test.sounds.empty());
}

// Listing URLs come from the page unescaped: whatever they hold, a click
// opens exactly the page they name, and the closed notification is dropped.
// Listing ids come from the page unescaped: whatever they hold, a click on
// the toast opens exactly the marketplace page the adapter built from them,
// and the clicked notification is closed and dropped.
TEST(desktop_toast, clicking_opens_the_page_of_a_hostile_id_and_nothing_else)
{
    const std::string page
        = "<!DOCTYPE html><html><body><main>"
          "<a class=\"newlists_goods_content\" id=\"12 "
          "3#x&quot;&amp;&lt;b&gt;'?a=b&amp;c=%zz+1\"><h3>1,000원</h3></a>"
          "<a class=\"newlists_goods_content\" id=\"../../../etc/passwd\"><h3>1,000원</h3></a>"
          "<a class=\"newlists_goods_content\" id=\" --open-url "
          "fennlow://open?u=file%3A%2F\"><h3>1,000원</h3></a>"
          "<a class=\"newlists_goods_content\" id=\"한글;$(touch x)`id`\"><h3>1,000원</h3></a>"
          "</main></body></html>";
    auto listings = adapters::barotem_adapter().parse_listings(
        page, "https://www.barotem.com/product/lists/9?page=1");
    ASSERT_TRUE(listings);
    ASSERT_EQ(listings->size(), 4u);

    // One notifier for all, as in the program: libnotify stays bound to the
    // thread it first ran on.
    NotificationDaemon daemon;
    TestNotifier test;
    std::vector<std::string> opened;
    for (const auto& listing : *listings) {
        SCOPED_TRACE(listing.id);
        ASSERT_TRUE(listing.url);
        bool fallback_used = false;
        show_toast_with(ToastRequest { "조건 매물 발견", listing }, records::NotifySound::Default,
            test.senders(&fallback_used), ToastTimeLimits {});
        ASSERT_FALSE(fallback_used);
        ASSERT_EQ(test.notifier.open_notifications(), 1u);

        daemon.invoke_default_action();

        opened.push_back(*listing.url);
        EXPECT_TRUE(
            eventually([&] { return test.opener.wait_for_urls().size() == opened.size(); }));
        EXPECT_EQ(test.opener.wait_for_urls(), opened);
        EXPECT_TRUE(opened.back().starts_with("https://www.barotem.com/product/view/"));
        EXPECT_TRUE(eventually([&] { return test.notifier.open_notifications() == 0; }));
    }
}

// The program's own notifier: the identity hint reaches the daemon, and the
// sound it plays itself fails quietly without a sound server.
TEST(desktop_toast, program_notifier_shows_through_the_daemon)
{
    NotificationDaemon daemon;
    BusMonitor monitor;
    auto notifier = make_app_toast_notifier();
    OutputRedirect captured_err(stderr);
    deliver_and_wait(*notifier, listing_alert("매물", "https://www.barotem.com/item/1"),
        records::NotifySound::Mail);
    EXPECT_EQ(captured_err.restore_and_read(), "");

    std::string call = monitor.notify_call();
    EXPECT_THAT(call,
        HasSubstr(
            "string \"desktop-entry\"\n         variant             string \"Kelvask.Quorvel\""));
    EXPECT_THAT(
        call, HasSubstr("string \"sound-name\"\n         variant             string \"message\""));
}

// The program's icon, once installed in the user's icon theme, is the
// application icon of its notifications, from both senders.
TEST(desktop_toast, the_installed_icon_is_the_notifications_application_icon)
{
    TempDir data;
    ScopedEnv data_env("XDG_DATA_HOME", data.path().string());
    auto raster
        = [](std::uint32_t side) { return std::vector<std::uint8_t>(side * side * 4, 200); };
    ASSERT_TRUE(install_app_icon(raster));
    const std::string icon = app_icon_file(64)->string();
    NotificationDaemon daemon;
    BusMonitor monitor;
    auto notifier = make_app_toast_notifier();
    deliver_and_wait(*notifier, listing_alert("매물", "https://www.barotem.com/item/1"),
        records::NotifySound::Mail);
    EXPECT_THAT(monitor.notify_call(),
        HasSubstr("string \"토링이\"\n   uint32 0\n   string \"" + icon + "\""));

    ASSERT_TRUE(send_with_notify_send({ "요약", "본문" }, platform::WaitLimit::from_now(std::chrono::seconds(10))));
    EXPECT_TRUE(eventually([&] {
        std::string all = monitor.text();
        std::size_t first = all.find("member=Notify");
        return first != std::string::npos
            && all.find("string \"" + icon + "\"", all.find("member=Notify", first + 1))
            != std::string::npos;
    })) << monitor.text();
}

TEST(desktop_toast, fallback_sends_escaped_body_with_the_url_and_no_actions)
{
    NotificationDaemon daemon;
    BusMonitor monitor;

    ToastSenders senders { [](const platform::NotificationRequest&, const platform::WaitLimit&)
                               -> Result<void> { return fail("first sender down"); },
        send_with_notify_send };
    OutputRedirect captured_err(stderr);
    show_toast_with(
        listing_alert("<a href=\"x\">링크</a>", "https://www.barotem.com/item/1?a=1&b=2"),
        records::NotifySound::Default, senders, ToastTimeLimits {});
    EXPECT_EQ(captured_err.restore_and_read(), "");

    std::string call = monitor.notify_call();
    EXPECT_THAT(call, HasSubstr("string \"▼ 새 최저단가\""));
    EXPECT_THAT(call,
        HasSubstr("string \"1200원 · 5만\n&lt;a href=&quot;x&quot;&gt;링크&lt;/a&gt;\n"
                  "https://www.barotem.com/item/1?a=1&amp;b=2\""));
    EXPECT_THAT(call, HasSubstr("array [\n   ]"));
}

TEST(desktop_toast, without_a_notification_service_one_line_reports_the_failure)
{
    auto notifier = make_app_toast_notifier();
    OutputRedirect captured_err(stderr);
    deliver_and_wait(*notifier, listing_alert("매물", "https://www.barotem.com/item/1"),
        records::NotifySound::Default);
    std::string err = captured_err.restore_and_read();

    EXPECT_THAT(err, testing::StartsWith("[notify] 토스트 실패: "));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(desktop_toast, fallback_body_stays_plain_for_a_daemon_without_markup)
{
    NotificationDaemon daemon("[global]\nmarkup = no\n");
    BusMonitor monitor;

    ToastSenders senders { [](const platform::NotificationRequest&, const platform::WaitLimit&)
                               -> Result<void> { return fail("first sender down"); },
        send_with_notify_send };
    OutputRedirect captured_err(stderr);
    show_toast_with(
        listing_alert("<a href=\"x\">링크</a> & 방패", "https://www.barotem.com/item/1?a=1&b=2"),
        records::NotifySound::Default, senders, ToastTimeLimits {});
    EXPECT_EQ(captured_err.restore_and_read(), "");

    // Entities would show literally on a daemon that reads no markup.
    std::string call = monitor.notify_call();
    EXPECT_THAT(call,
        HasSubstr("string \"1200원 · 5만\n<a href=\"x\">링크</a> & 방패\n"
                  "https://www.barotem.com/item/1?a=1&b=2\""));
    EXPECT_THAT(call, Not(HasSubstr("&amp;")));
}

// A service that owns the bus name and never answers: one alert costs a
// bounded time, through both senders, and ends in the one failure line. The
// old senders waited through libnotify's and notify-send's 25-second calls,
// about 150 s an alert.
TEST(desktop_toast, a_service_that_never_answers_costs_bounded_time_and_one_line)
{
    SilentNotificationService silent;
    TestNotifier test;
    ToastSenders senders = test.senders(nullptr);
    senders.fallback = send_with_notify_send;
    // Limits of a second each: the senders must keep to whatever limit
    // they are given, where their own calls would wait 25 s.
    const ToastTimeLimits limits { .notify = std::chrono::seconds(1),
        .fallback = std::chrono::seconds(1) };
    for (int alert = 1; alert <= 2; ++alert) {
        SCOPED_TRACE(alert);
        auto started = std::chrono::steady_clock::now();
        OutputRedirect captured_err(stderr);
        show_toast_with(listing_alert("매물", "https://www.barotem.com/item/1"),
            records::NotifySound::Default, senders, limits);
        std::string err = captured_err.restore_and_read();
        double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("alert %d delivered (failed) in %.2f s\n", alert, seconds);
        RecordProperty(fmt::format("alert_{}_seconds", alert), fmt::format("{:.2f}", seconds));
        EXPECT_THAT(err, testing::StartsWith("[notify] 토스트 실패: "));
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // Generous: the senders' limits add up to 2 s.
        EXPECT_LT(seconds, 20.0);
    }
    EXPECT_GE(silent.calls_held(), 1u);
}

// A quit raised while an alert waits on a silent service ends the delivery
// at once, and nothing is reported.
TEST(desktop_toast, a_quit_ends_a_delivery_under_way)
{
    SilentNotificationService silent;
    TestNotifier test;
    ToastSenders senders = test.senders(nullptr);
    senders.fallback = send_with_notify_send;
    std::atomic<bool> quit { false };
    std::atomic<bool> done { false };
    OutputRedirect captured_err(stderr);
    std::thread delivery([&] {
        show_toast_with(listing_alert("매물", std::nullopt), records::NotifySound::Default, senders,
            ToastTimeLimits {}, &quit);
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return silent.calls_held() >= 1; }));
    auto raised = std::chrono::steady_clock::now();
    quit = true;
    bool ended = eventually([&] { return done.load(); });
    double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - raised).count();
    delivery.join();
    std::string err = captured_err.restore_and_read();
    std::printf("delivery ended %.2f s after the quit\n", seconds);
    EXPECT_TRUE(ended);
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(err, "");
}

} // namespace quorvel::integration
