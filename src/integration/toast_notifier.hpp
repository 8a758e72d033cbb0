#pragma once
// The alerts' desktop notifications, delivered beside the watch loop: the
// loop hands each toast over and goes on at once, and one delivery thread
// shows them in order, each within its senders' time limits. A notification
// service that never answers thus holds up neither the polls nor a stop.

#include "core/thread_owner.hpp"
#include "integration/toast.hpp"

#include <chrono>
#include <cstddef>
#include <memory>

namespace quorvel::integration {

/// How many toasts may wait for delivery; beyond that the oldest goes.
inline constexpr std::size_t kToastQueueCapacity = 32;

struct ToastNotifierOptions {
    std::size_t capacity = kToastQueueCapacity;
    /// How long a sender that ran out of time is passed over.
    std::chrono::milliseconds absence { kSenderAbsence };
    /// How long each sender may take for one toast.
    ToastTimeLimits limits {};
};

/// How long the notifier's end waits for a delivery under way, which its
/// stop cuts short.
inline constexpr std::chrono::milliseconds kToastStopWait { 5'000 };

class ToastNotifier {
public:
    /// Delivers through `senders`, on a thread started by the first toast.
    explicit ToastNotifier(ToastSenders senders, ToastNotifierOptions options = {});
    /// Stops the delivery thread and waits for it (kToastStopWait at most):
    /// a delivery under way is cut short (its senders see the stop at
    /// once), the toasts still waiting are dropped. A thread still held by
    /// a sender after the wait stays counted as left running
    /// (core/thread_owner.hpp) and keeps what it uses.
    ~ToastNotifier();
    ToastNotifier(const ToastNotifier&) = delete;
    ToastNotifier& operator=(const ToastNotifier&) = delete;

    /// Queues the toast and returns at once. When the queue is full, the
    /// oldest waiting toast is dropped; the delivery thread says how many
    /// went, in one line on standard error, before its next delivery.
    void deliver(ToastRequest request, records::NotifySound sound);

    /// Waits until every queued toast has been delivered or dropped, at
    /// most `limit`; true when that happened.
    bool wait_until_idle(std::chrono::milliseconds limit);

    struct Shared;

private:
    // Shared with the delivery thread, which may outlive the notifier.
    std::shared_ptr<Shared> shared_;
    ThreadOwner thread_;
};

/// The program's notifier: the notification service under the program's
/// identity (its clicks open the listing, its sounds play when the service
/// plays none), with notify-send as the fallback. The service's connection
/// is made at the first toast and kept for the notifier's life, so that
/// clicks on shown notifications still arrive.
std::unique_ptr<ToastNotifier> make_app_toast_notifier();

} // namespace quorvel::integration
