#pragma once
// Loading the filter options of the form's list URL in the background: a
// thread "options-load", owned by the window's loads, renders the page in a
// browser engine of its own and sends the option groups over a one-shot
// channel, which the frame polls without blocking. The two frame steps apply a result and start the
// debounced load.

#include "app/form/option_load_threads.hpp"
#include "app/form_model/option_channel.hpp"
#include "app/form_model/watch_form_state.hpp"
#include "core/result.hpp"
#include "platform/browser_paths.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::app::form {

/// Delay between the last edit of the URL field and the automatic load.
inline constexpr std::chrono::milliseconds kOptionLoadDebounce { 800 };

/// Renders `url` in a new headless-browser engine and reads its option
/// groups. Errors: "Chrome/Edge를 찾지 못했습니다(헤드리스 렌더 불가)",
/// "페이지를 불러오지 못했습니다: {}", "지원하지 않는 거래소 URL입니다.". The engine, its
/// browser and its profile folder are gone when this returns. A stop asked
/// of `stop` ends it early with "페이지를 불러오지 못했습니다: 렌더 중단".
[[nodiscard]] form_model::OptionGroupsOrError load_site_options(std::string_view url,
    const platform::BrowserPathTable& table = platform::browser_install_paths(),
    std::stop_token stop = {});

/// The body of the "options-load" thread: runs `loader` (or
/// `load_site_options`) with the thread's stop token and sets the result
/// with the URL (discarded when the window has dropped its end). Catches
/// everything.
void load_options_thread_main(std::string url, form_model::OptionSender sender,
    form_model::OptionLoader loader, std::stop_token stop);

/// Starts a load for the trimmed URL unless it is empty or a load is under
/// way: sets `options_url`, then either rejects an unsupported URL at once
/// ("지원하지 않는 거래소 URL입니다.") or replaces `option_rx` with the new
/// channel's end and starts the thread ("옵션 로드 스레드 생성 실패" when
/// it cannot be started). The thread belongs to `loads` (the window's by
/// default).
void start_option_load(form_model::WatchForm& form,
    std::optional<form_model::OptionReceiver>& option_rx, std::string_view url,
    form_model::OptionLoader loader = {}, const OptionLoads& loads = window_option_loads());

/// The frame's first option step: polls `option_rx`; a message for the
/// current `options_url` stores the error or the groups, and fills missing
/// choices from the typed URL's query; a message for another URL is dropped.
void receive_option_result(
    form_model::WatchForm& form, std::optional<form_model::OptionReceiver>& option_rx);

/// The frame's second option step: when the trimmed form URL differs from
/// `options_url` and no load runs, starts a load at once while `editing`,
/// else once `kOptionLoadDebounce` has passed since `url_changed_at`
/// (which it then clears). `now` is the frame's monotonic time.
void debounced_option_load(form_model::WatchForm& form,
    std::optional<form_model::OptionReceiver>& option_rx, bool editing,
    std::chrono::steady_clock::time_point now, form_model::OptionLoader loader = {});

/// Both steps, in the frame's order.
void option_load_frame_steps(form_model::WatchForm& form,
    std::optional<form_model::OptionReceiver>& option_rx, bool editing,
    std::chrono::steady_clock::time_point now, form_model::OptionLoader loader = {});

} // namespace quorvel::app::form
