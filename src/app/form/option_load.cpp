#include "app/form/option_load.hpp"

#include "adapters/registry.hpp"
#include "app/form_model/url_query.hpp"
#include "core/text.hpp"
#include "fetch/edge.hpp"

#include <atomic>
#include <memory>
#include <stop_token>

namespace quorvel::app::form {

form_model::OptionGroupsOrError load_site_options(
    std::string_view url, const platform::BrowserPathTable& table, std::stop_token stop)
{
    auto stopped = [&] { return stop.stop_requested(); };
    const auto stopped_error = fail("페이지를 불러오지 못했습니다: 렌더 중단");
    if (stopped())
        return stopped_error;
    // The engine reads a flag of its own, raised with the stop; the
    // callback is gone before the engine is.
    auto engine_stop = std::make_shared<std::atomic<bool>>(false);
    std::stop_callback raise_engine_stop(stop, [engine_stop] { engine_stop->store(true); });
    auto engine = fetch::EdgeEngine::create(table);
    if (!engine)
        return fail(engine.error().message());
    // A render in progress gives up too when the stop is asked.
    engine->set_stop_signal(engine_stop);
    if (stopped())
        return stopped_error;
    auto page = engine->render_page(url);
    if (!page)
        return fail_fmt("페이지를 불러오지 못했습니다: {}", page.error().message());
    const adapters::SiteAdapter* adapter = adapters::adapter_for_url(url);
    if (adapter == nullptr)
        return fail("지원하지 않는 거래소 URL입니다.");
    return adapter->parse_site_options(page->html);
    // The engine goes here: its browser is shut down and its profile removed.
}

void load_options_thread_main(std::string url, form_model::OptionSender sender,
    form_model::OptionLoader loader, std::stop_token stop)
{
    try {
        form_model::OptionGroupsOrError result = loader
            ? loader(url, stop)
            : load_site_options(url, platform::browser_install_paths(), stop);
        sender.set_value(form_model::OptionLoadResult { std::move(result), std::move(url) });
    } catch (const std::exception& e) {
        // The window learns of the failure through the message, as of any other.
        try {
            sender.set_value(form_model::OptionLoadResult {
                fail_fmt("페이지를 불러오지 못했습니다: {}", e.what()), url });
        } catch (...) { }
    } catch (...) { }
}

void start_option_load(form_model::WatchForm& form,
    std::optional<form_model::OptionReceiver>& option_rx, std::string_view url,
    form_model::OptionLoader loader, const OptionLoads& loads)
{
    std::string trimmed(trim_unicode_space(url));
    if (trimmed.empty() || form.options_loading)
        return;
    form.options_url = trimmed;
    if (adapters::adapter_for_url(trimmed) == nullptr) {
        form.options_error = "지원하지 않는 거래소 URL입니다.";
        return;
    }
    auto [sender, receiver] = form_model::make_option_channel();
    // Dropping the previous end first: a loader still running for it can
    // then only fail to send.
    option_rx.reset();
    option_rx.emplace(std::move(receiver));
    form.options_loading = true;
    form.options_error.reset();
    try {
        // std::function needs a copyable body: the one-shot sender travels
        // in a shared pointer.
        auto sender_box = std::make_shared<form_model::OptionSender>(std::move(sender));
        loads.start("options-load",
            [trimmed, sender_box, loader = std::move(loader)](std::stop_token stop) mutable {
                load_options_thread_main(
                    std::move(trimmed), std::move(*sender_box), std::move(loader), std::move(stop));
            });
    } catch (...) {
        option_rx.reset();
        form.options_loading = false;
        form.options_error = "옵션 로드 스레드 생성 실패";
    }
}

void receive_option_result(
    form_model::WatchForm& form, std::optional<form_model::OptionReceiver>& option_rx)
{
    if (!option_rx)
        return;
    auto received = form_model::try_receive(*option_rx);
    if (received.state == form_model::ReceiveState::Nothing)
        return;
    option_rx.reset();
    form.options_loading = false;
    if (received.state == form_model::ReceiveState::Closed || !received.message)
        return;
    form_model::OptionLoadResult& message = *received.message;
    if (message.url != form.options_url)
        return;
    if (!message.result) {
        form.options_error = message.result.error().message();
        return;
    }
    form.option_groups = std::move(*message.result);
    form.options_error.reset();
    // Keys the user (or an edit load) has chosen keep their choice; the
    // others start from the URL. The trimmed URL, so that a pasted trailing
    // space or line break never becomes part of the last query value.
    std::string_view url = trim_unicode_space(form.url);
    for (const auto& group : form.option_groups)
        if (!form.option_choices.contains(group.key))
            form.option_choices[group.key] = form_model::query_param(url, group.key).value_or("");
}

void debounced_option_load(form_model::WatchForm& form,
    std::optional<form_model::OptionReceiver>& option_rx, bool editing,
    std::chrono::steady_clock::time_point now, form_model::OptionLoader loader)
{
    std::string trimmed(trim_unicode_space(form.url));
    if (trimmed == form.options_url || form.options_loading)
        return;
    if (editing) {
        start_option_load(form, option_rx, trimmed, std::move(loader));
        return;
    }
    if (form.url_changed_at && now - *form.url_changed_at >= kOptionLoadDebounce) {
        form.url_changed_at.reset();
        start_option_load(form, option_rx, trimmed, std::move(loader));
    }
}

void option_load_frame_steps(form_model::WatchForm& form,
    std::optional<form_model::OptionReceiver>& option_rx, bool editing,
    std::chrono::steady_clock::time_point now, form_model::OptionLoader loader)
{
    receive_option_result(form, option_rx);
    debounced_option_load(form, option_rx, editing, now, std::move(loader));
}

} // namespace quorvel::app::form
