#pragma once
// Alerts as desktop notifications: the toast document of a request, its
// showing through the notification service with a simpler sender as the
// fallback, and the preview of the alert sounds.

#include "core/result.hpp"
#include "platform/notifier.hpp"
#include "records/enums.hpp"
#include "core/toast_request.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::integration {

/// The sound event of the toast's audio element; nullopt for "silent".
std::optional<std::string_view> sound_event_uri(records::NotifySound sound);

/// The sound whose event is `uri`.
std::optional<records::NotifySound> sound_from_event_uri(std::string_view uri);

/// The freedesktop sound theme event that plays a sound ("im" and "sms"
/// share one); nullopt for "silent".
std::optional<std::string_view> sound_theme_event(records::NotifySound sound);

/// The sound theme file that previews a sound; nullopt for "silent".
std::optional<std::filesystem::path> preview_wav(records::NotifySound sound);

/// `text` for XML: "&" first, then "<", ">", '"' and "'" as entities (the
/// escape of notification markup).
std::string xml_escape(std::string_view text);


/// The body of an alert: price, quantity, extra and online parts, a line
/// feed, the title.
std::string toast_body(const Listing& listing);

/// The body split at its first line feed (line 2 keeps any further ones).
struct ToastLines {
    std::string line1;
    std::string line2;
};
ToastLines split_toast_body(std::string_view body);

/// The toast XML document of a request.
std::string toast_xml(const ToastRequest& request, records::NotifySound sound);

/// How long each sender may take in the program: a toast is never held up
/// for longer than both together, whatever the notification service does.
inline constexpr std::chrono::milliseconds kNotifyTimeLimit { 3000 };
inline constexpr std::chrono::milliseconds kFallbackTimeLimit { 3000 };

/// The time limits of the two senders of one toast.
struct ToastTimeLimits {
    std::chrono::milliseconds notify { kNotifyTimeLimit };
    std::chrono::milliseconds fallback { kFallbackTimeLimit };
};

/// What the fallback sender shows: the title and the body, with the
/// listing's URL on a last line, as plain text (the sender escapes it for a
/// service that reads markup).
struct FallbackText {
    std::string summary;
    std::string body;
};
FallbackText fallback_text(const ToastRequest& request);

/// The two senders a toast is tried with, in turn.
struct ToastSenders {
    /// Shows the notification read from the toast document within the limit.
    std::function<Result<void>(const platform::NotificationRequest&, const platform::WaitLimit&)>
        notify;
    /// The simpler sender, given a summary and a body, within the limit.
    std::function<Result<void>(const FallbackText&, const platform::WaitLimit&)> fallback;
};

/// How long a sender that ran out of time is passed over: a service that
/// owns its name and never answers would otherwise cost every alert its
/// full time limit.
inline constexpr std::chrono::minutes kSenderAbsence { 5 };

/// What the deliveries of one notifier learned of its senders.
struct ToastOutage {
    using Clock = std::chrono::steady_clock;
    /// The notification service ran out of time: until then alerts go
    /// straight to the fallback.
    std::optional<Clock::time_point> notify_absent_until;
    /// The fallback ran out of time too: until then it is not tried either.
    std::optional<Clock::time_point> fallback_absent_until;
    std::chrono::milliseconds absence { kSenderAbsence };
    /// The failure line of the current outage has been printed; the next
    /// toast that is shown ends the outage.
    bool reported = false;
};

/// Delivers one toast: the toast document through `notify` (within
/// `limits.notify`), else the fallback (within `limits.fallback`), each
/// skipped while `outage` holds it absent. A sender that runs out of time is held
/// absent for `outage.absence`. When neither shows it and no line was
/// printed since the last toast shown, "[notify] 토스트 실패: {}" goes to
/// standard error: one line per outage, not per alert. A raised `stop` ends
/// the delivery at once, without a report.
void deliver_toast(const ToastRequest& request, records::NotifySound sound,
    const ToastSenders& senders, const ToastTimeLimits& limits, ToastOutage& outage,
    const std::atomic<bool>* stop = nullptr);

/// deliver_toast with nothing learned before and nothing kept: both senders
/// are tried, and a double failure is always reported.
void show_toast_with(const ToastRequest& request, records::NotifySound sound,
    const ToastSenders& senders, const ToastTimeLimits& limits,
    const std::atomic<bool>* stop = nullptr);

/// The fallback sender: notify-send with the summary and body, no actions,
/// killed when the limit runs out. The body is escaped for markup unless
/// the notification service is known to show bodies as plain text.
Result<void> send_with_notify_send(const FallbackText& text, const platform::WaitLimit& limit);

/// Starts a sample of the sound and returns at once; a new preview ends the
/// one still playing. "silent" plays nothing.
void preview_sound(records::NotifySound sound);

} // namespace quorvel::integration
