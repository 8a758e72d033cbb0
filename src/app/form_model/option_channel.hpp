#pragma once
// The one-shot channel between a filter-option loader thread and the window:
// a promise and its future. The loader sets the one message; the window polls
// the future without blocking. A message set after the window dropped its
// end is discarded with the shared state; a loader that ends without a
// message leaves a broken promise, which the window sees as a closed channel.

#include "core/listing.hpp"
#include "core/result.hpp"

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::app::form_model {

/// A page's option groups, or why they could not be read.
using OptionGroupsOrError = Result<std::vector<ListingOptionGroup>>;

/// What a loader thread runs for its URL, given the thread's stop token:
/// `load_site_options` in the program, a stand-in in tests.
using OptionLoader
    = std::function<OptionGroupsOrError(const std::string& url, std::stop_token stop)>;

/// The one message of a filter-option load: the page's option groups or the
/// error, and the trimmed URL the load was started for.
struct OptionLoadResult {
    Result<std::vector<ListingOptionGroup>> result;
    std::string url;
};

/// The loader's end.
using OptionSender = std::promise<OptionLoadResult>;
/// The window's end (`WatcherApp::option_rx` holds one).
using OptionReceiver = std::future<OptionLoadResult>;

inline std::pair<OptionSender, OptionReceiver> make_option_channel()
{
    OptionSender sender;
    OptionReceiver receiver = sender.get_future();
    return { std::move(sender), std::move(receiver) };
}

enum class ReceiveState { Nothing, Closed, Message };

struct Received {
    ReceiveState state = ReceiveState::Nothing;
    std::optional<OptionLoadResult> message;
};

/// The message when it has come, Closed when the loader ended without one,
/// else Nothing. Never blocks; after Message or Closed the future is spent.
inline Received try_receive(OptionReceiver& receiver)
{
    if (!receiver.valid())
        return { ReceiveState::Closed, std::nullopt };
    if (receiver.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return { ReceiveState::Nothing, std::nullopt };
    try {
        return { ReceiveState::Message, receiver.get() };
    } catch (const std::future_error&) {
        return { ReceiveState::Closed, std::nullopt };
    }
}

} // namespace quorvel::app::form_model
