// The filter-option load: the start of a load, and the frame's two steps
// (result handling and the debounced start).

#include "app/form/option_load.hpp"
#include "app/form_model/url_query.hpp"
#include "support/wait_until.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace quorvel::app::form {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A supported listing URL whose query holds opt1=102 and sell=sell.
const std::string kUrl = "https://www.barotem.com/product/lists/7?opt1=102&sell=sell";

// A stand-in loader that answers `groups` for every URL once released.
struct GatedLoader {
    // Guards released, urls and token, which both the loader thread and the test touch.
    std::mutex mutex;
    std::condition_variable cv;
    // Set once by release(). Until then every loader call blocks.
    bool released = false;
    // Each URL a load was called with, in call order.
    std::vector<std::string> urls;
    // The stop token of the last load.
    std::stop_token token;

    // Returns a loader that records its URL and stop token, blocks until release(), then returns
    // the same answer on every call. The lambda captures this, so the gate must outlive its loads.
    form_model::OptionLoader loader(form_model::OptionGroupsOrError answer)
    {
        return [this, answer](const std::string& url, std::stop_token stop) {
            std::unique_lock hold(mutex);
            urls.push_back(url);
            token = stop;
            // Waiting releases the mutex, so release() and the test can take the lock while a load
            // is held.
            cv.wait(hold, [&] { return released; });
            return answer;
        };
    }
    void release()
    {
        std::lock_guard hold(mutex);
        released = true;
        cv.notify_all();
    }
};

// Runs frames until the load has ended (the loader threads are real).
void frames_until_loaded(form_model::WatchForm& form, std::optional<form_model::OptionReceiver>& rx)
{
    // Each pass runs receive_option_result as a frame would. The wait fails the test after a
    // minute.
    EXPECT_TRUE(test_support::wait_until(
        [&] {
            receive_option_result(form, rx);
            return !form.options_loading;
        },
        std::chrono::minutes(1), "the option load's result"));
}

std::vector<ListingOptionGroup> two_groups()
{
    return { { "opt1", "서버", { { "101", "데포로쥬" }, { "102", "켄라우헬" } } },
        { "opt2", "방식", { { "direct", "직거래" } } } };
}

} // namespace

TEST(start_option_load, rejects_blank_busy_and_foreign_urls_without_a_thread)
{
    std::atomic<int> calls = 0;
    form_model::OptionLoader counting = [&](const std::string&, std::stop_token) {
        ++calls;
        return form_model::OptionGroupsOrError {};
    };
    form_model::WatchForm form;
    std::optional<form_model::OptionReceiver> rx;
    // White space alone counts as blank and leaves options_url empty.
    start_option_load(form, rx, "   ", counting);
    EXPECT_EQ(form.options_url, "");

    // A URL of an unsupported site is stored trimmed and fails at once with an error. No loading
    // flag is set and no receiver is made.
    start_option_load(form, rx, " https://example.org/list ", counting);
    EXPECT_EQ(form.options_url, "https://example.org/list");
    EXPECT_EQ(form.options_error, "지원하지 않는 거래소 URL입니다.");
    EXPECT_FALSE(form.options_loading);
    EXPECT_FALSE(rx);

    // While a load is already running, a further start changes nothing, even for a supported URL.
    form.options_loading = true;
    start_option_load(form, rx, kUrl, counting);
    EXPECT_EQ(form.options_url, "https://example.org/list");
    EXPECT_EQ(calls, 0);
}

TEST(receive_option_result, stores_groups_and_completes_choices_from_the_typed_url)
{
    GatedLoader gate;
    form_model::WatchForm form;
    // A pasted line break after the last value is no part of it.
    form.url = "  " + kUrl + "&opt2=direct\n";
    // The earlier opt1 choice wins over opt1=102 in the URL. opt2 has no choice yet, so it takes
    // direct from the URL.
    form.option_choices["opt1"] = "101"; // picked before: kept
    // Starting a load clears the earlier error.
    form.options_error = "old";
    std::optional<form_model::OptionReceiver> rx;
    start_option_load(form, rx, form.url, gate.loader(two_groups()));
    EXPECT_TRUE(form.options_loading);
    EXPECT_EQ(form.options_url, kUrl + "&opt2=direct");
    EXPECT_FALSE(form.options_error);
    // Before release the channel is empty, so loading stays on and the receiver remains.
    receive_option_result(form, rx); // nothing yet
    EXPECT_TRUE(form.options_loading);
    EXPECT_TRUE(rx);

    gate.release();
    frames_until_loaded(form, rx);
    // Once the result is taken, the receiver is reset.
    EXPECT_FALSE(rx);
    EXPECT_EQ(form.option_groups, two_groups());
    EXPECT_EQ(form.option_choices,
        (std::unordered_map<std::string, std::string> { { "opt1", "101" }, { "opt2", "direct" } }));
    EXPECT_EQ(gate.urls, std::vector<std::string> { kUrl + "&opt2=direct" });
}

TEST(start_option_load, runs_the_loader_on_its_own_thread_named_options_load)
{
    std::mutex mutex;
    std::string name;
    std::thread::id loader_thread;
    form_model::OptionLoader naming = [&](const std::string&, std::stop_token) {
        char buffer[32] = {};
        // Reads the name the start gave this thread. A Linux thread name holds at most 15
        // characters and the NUL, well within the buffer.
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        std::lock_guard hold(mutex);
        name = buffer;
        loader_thread = std::this_thread::get_id();
        return form_model::OptionGroupsOrError {};
    };
    form_model::WatchForm form;
    std::optional<form_model::OptionReceiver> rx;
    start_option_load(form, rx, kUrl, naming);
    frames_until_loaded(form, rx);
    std::lock_guard hold(mutex);
    EXPECT_EQ(name, "options-load");
    EXPECT_NE(loader_thread, std::this_thread::get_id());
}

// The exception is caught on the loader thread and turned into the form's error with the usual
// prefix.
TEST(receive_option_result, a_loader_that_throws_ends_the_load_with_its_message)
{
    form_model::WatchForm form;
    std::optional<form_model::OptionReceiver> rx;
    start_option_load(
        form, rx, kUrl, [](const std::string&, std::stop_token) -> form_model::OptionGroupsOrError {
            throw std::runtime_error("boom");
        });
    frames_until_loaded(form, rx);
    EXPECT_FALSE(form.options_loading);
    EXPECT_EQ(form.options_error, "페이지를 불러오지 못했습니다: boom");
}

TEST(receive_option_result, keeps_the_groups_on_an_error_and_drops_a_stale_result)
{
    GatedLoader gate;
    form_model::WatchForm form;
    form.url = kUrl;
    form.option_groups = two_groups();
    std::optional<form_model::OptionReceiver> rx;
    start_option_load(form, rx, form.url, gate.loader(fail("페이지를 불러오지 못했습니다: x")));
    gate.release();
    frames_until_loaded(form, rx);
    EXPECT_EQ(form.options_error, "페이지를 불러오지 못했습니다: x");
    // An error leaves the groups from before in place.
    EXPECT_EQ(form.option_groups, two_groups());

    // An edit during the load empties options_url: the late result is dropped.
    GatedLoader late;
    form.options_error.reset();
    form.option_groups.clear();
    start_option_load(form, rx, form.url, late.loader(two_groups()));
    form.url += "&opt2=direct";
    // Clearing options_url is what an edit does. When the result arrives it no longer matches, so
    // neither the groups nor an error reach the form.
    form.options_url.clear();
    late.release();
    frames_until_loaded(form, rx);
    EXPECT_FALSE(form.options_loading);
    EXPECT_TRUE(form.option_groups.empty());
    EXPECT_FALSE(form.options_error);
}

TEST(debounced_option_load, starts_800_ms_after_the_last_edit_or_at_once_while_editing)
{
    GatedLoader gate;
    auto loader = gate.loader(two_groups());
    Clock::time_point t0 {};
    form_model::WatchForm form;
    std::optional<form_model::OptionReceiver> rx;

    form.url = kUrl;
    form.url_changed_at = t0;
    // 799 ms after the edit is one short of the debounce, so nothing starts and the edit time
    // stays.
    debounced_option_load(form, rx, false, t0 + 799ms, loader);
    EXPECT_FALSE(form.options_loading);
    EXPECT_TRUE(form.url_changed_at);
    // At exactly 800 ms the load starts, and the edit time is consumed.
    debounced_option_load(form, rx, false, t0 + 800ms, loader);
    EXPECT_TRUE(form.options_loading);
    EXPECT_FALSE(form.url_changed_at);
    EXPECT_EQ(form.options_url, kUrl);
    gate.release();
    frames_until_loaded(form, rx);

    // The URL the options belong to is never reloaded by the debounce.
    form.url_changed_at = t0;
    // Editing is on and five seconds have passed, but the URL equals options_url, so no load
    // starts.
    debounced_option_load(form, rx, true, t0 + 5s, loader);
    EXPECT_FALSE(form.options_loading);

    // While editing a changed URL loads at once, without waiting.
    form.url = kUrl + "&x=1";
    form.url_changed_at.reset();
    // With editing on and no edit time, a URL that differs from options_url loads at t0 itself.
    debounced_option_load(form, rx, true, t0, loader);
    EXPECT_TRUE(form.options_loading);
    frames_until_loaded(form, rx);

    // Without an edit time nothing starts outside editing.
    form.url = kUrl + "&x=2";
    // Outside editing and with no edit time, nothing starts even an hour later.
    option_load_frame_steps(form, rx, false, t0 + 1h, loader);
    EXPECT_FALSE(form.options_loading);
}

// stop_and_wait raises stop on each running load's token and joins the loads that end within the
// limit. It returns true once none is left.
TEST(OptionLoads, quitting_stops_the_running_loads_and_waits_for_them)
{
    OptionLoads loads;
    std::atomic<bool> saw_stop = false;
    form_model::OptionLoader until_stopped = [&](const std::string&, std::stop_token stop) {
        while (!stop.stop_requested())
            std::this_thread::sleep_for(1ms);
        saw_stop = true;
        return form_model::OptionGroupsOrError { fail("stopped") };
    };
    form_model::WatchForm form;
    std::optional<form_model::OptionReceiver> rx;
    start_option_load(form, rx, kUrl, until_stopped, loads);
    EXPECT_EQ(loads.running(), 1u);
    EXPECT_TRUE(loads.stop_and_wait(std::chrono::minutes(1)));
    EXPECT_TRUE(saw_stop);
    EXPECT_EQ(loads.running(), 0u);
}

TEST(OptionLoads, a_load_that_does_not_end_is_reported_after_the_wait)
{
    OptionLoads loads;
    GatedLoader gate;
    form_model::WatchForm form;
    std::optional<form_model::OptionReceiver> rx;
    start_option_load(form, rx, kUrl, gate.loader(two_groups()), loads);
    // The gated loader ignores its token, so the short wait ends with the load still running and
    // returns false.
    EXPECT_FALSE(loads.stop_and_wait(20ms));
    {
        std::lock_guard hold(gate.mutex);
        // The token is read under the gate's lock because the loader thread wrote it. It still
        // shows the stop that was raised.
        EXPECT_TRUE(gate.token.stop_requested());
    }
    gate.release();
    // Once released the thread ends, and a second stop_and_wait joins it.
    EXPECT_TRUE(loads.stop_and_wait(std::chrono::minutes(1)));
}

// A load still running after the wait at quit stays counted among the
// program's threads, so the program ends without the libraries' exit
// handlers instead of running them beside it; once joined it is not.
TEST(OptionLoads, a_load_left_running_after_the_wait_stays_counted_until_joined)
{
    // owned_threads_left is process-wide, so the test compares against its value on entry, not
    // against zero.
    const std::size_t before = owned_threads_left().load();
    OptionLoads loads;
    GatedLoader gate;
    form_model::WatchForm form;
    std::optional<form_model::OptionReceiver> rx;
    start_option_load(form, rx, kUrl, gate.loader(two_groups()), loads);
    EXPECT_FALSE(loads.stop_and_wait(20ms));
    EXPECT_EQ(owned_threads_left().load(), before + 1);
    gate.release();
    EXPECT_TRUE(loads.stop_and_wait(std::chrono::minutes(1)));
    EXPECT_EQ(owned_threads_left().load(), before);
}

// The stop is raised before the call. The result carries the stop message, not the no-browser
// message an empty table would give otherwise, so the stop is checked before any browser lookup.
TEST(load_site_options, a_raised_stop_ends_it_before_any_browser_starts)
{
    std::stop_source stop;
    stop.request_stop();
    auto result = load_site_options(kUrl, platform::BrowserPathTable {}, stop.get_token());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "페이지를 불러오지 못했습니다: 렌더 중단");
}

} // namespace quorvel::app::form
