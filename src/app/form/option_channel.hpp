#pragma once
// The one-shot channel between a filter-option loader thread and the window:
// one message at most, sent without blocking and received without blocking.
// Either end may go first; a message sent after the receiver is gone is
// discarded, and a sender that goes without sending closes the channel.

#include "app/window_records.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace option_channel_detail {
struct Slot {
    std::mutex mutex;
    std::optional<OptionLoadResult> message; // guarded by mutex
    bool sender_gone = false; // guarded by mutex
    bool receiver_gone = false; // guarded by mutex
};
} // namespace option_channel_detail

/// The loader's end: sends the one message.
class OptionSender {
public:
    explicit OptionSender(std::shared_ptr<option_channel_detail::Slot> slot)
        : slot_(std::move(slot))
    { }
    OptionSender(OptionSender&&) noexcept = default;
    OptionSender& operator=(OptionSender&&) = delete;
    OptionSender(const OptionSender&) = delete;
    ~OptionSender()
    {
        if (!slot_)
            return;
        std::lock_guard hold(slot_->mutex);
        slot_->sender_gone = true;
    }

    /// False when the receiver is gone; the message is then discarded.
    bool send(OptionLoadResult message)
    {
        std::lock_guard hold(slot_->mutex);
        if (slot_->receiver_gone || slot_->message)
            return false;
        slot_->message = std::move(message);
        return true;
    }

private:
    std::shared_ptr<option_channel_detail::Slot> slot_;
};

/// The window's end: polled once per frame.
class OptionReceiver {
public:
    enum class State { Nothing, Closed, Message };
    struct Received {
        State state = State::Nothing;
        std::optional<OptionLoadResult> message;
    };

    explicit OptionReceiver(std::shared_ptr<option_channel_detail::Slot> slot)
        : slot_(std::move(slot))
    { }
    OptionReceiver(OptionReceiver&&) noexcept = default;
    OptionReceiver& operator=(OptionReceiver&& other) noexcept
    {
        if (this != &other) {
            release();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    OptionReceiver(const OptionReceiver&) = delete;
    ~OptionReceiver() { release(); }

    /// The message when it has come, Closed when the sender went without
    /// one, else Nothing. Never blocks.
    Received try_receive()
    {
        std::lock_guard hold(slot_->mutex);
        if (slot_->message) {
            Received received { State::Message, std::move(slot_->message) };
            slot_->message.reset();
            return received;
        }
        return { slot_->sender_gone ? State::Closed : State::Nothing, std::nullopt };
    }

private:
    void release()
    {
        if (!slot_)
            return;
        std::lock_guard hold(slot_->mutex);
        slot_->receiver_gone = true;
        slot_->message.reset();
    }

    std::shared_ptr<option_channel_detail::Slot> slot_;
};

inline std::pair<OptionSender, OptionReceiver> make_option_channel()
{
    auto slot = std::make_shared<option_channel_detail::Slot>();
    return { OptionSender(slot), OptionReceiver(slot) };
}
