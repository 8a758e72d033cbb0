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

/// `text` for XML: "&" first, then "<", ">", '"' and "'" as entities.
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

/// How long each sender may take: a toast is never held up for longer than
/// both together, whatever the notification service does.
inline constexpr std::chrono::milliseconds kNotifyTimeLimit { 3000 };
inline constexpr std::chrono::milliseconds kFallbackTimeLimit { 3000 };

/// What the fallback sender shows: the title and the body, with the
/// listing's URL on a last line, as plain text (the sender escapes it for a
/// service that reads markup).
struct FallbackText {
    std::string summary;
    std::string body;
};
FallbackText fallback_text(const ToastRequest& request);

/// The two senders show_toast tries in turn.
struct ToastSenders {
    /// Shows the notification read from the toast document within the limit.
    std::function<Result<void>(const platform::NotificationRequest&, const platform::WaitLimit&)>
        notify;
    /// The simpler sender, given a summary and a body, within the limit.
    std::function<Result<void>(const FallbackText&, const platform::WaitLimit&)> fallback;
};

/// show_toast with its senders given: the toast document through `notify`
/// (kNotifyTimeLimit), else the fallback (kFallbackTimeLimit); when both
/// fail, "[notify] 토스트 실패: {}" on standard error. A raised `stop` (the
/// watch loop's quit) ends the delivery at once, without a report.
void show_toast_with(const ToastRequest& request, records::NotifySound sound,
    const ToastSenders& senders, const std::atomic<bool>* stop = nullptr);

/// Shows a request as a desktop notification and returns when it is shown,
/// has failed, or `stop` rose; reports nothing to its caller.
void show_toast(const ToastRequest& request, records::NotifySound sound,
    const std::atomic<bool>* stop = nullptr);

/// The fallback sender: notify-send with the summary and body, no actions,
/// killed when the limit runs out. The body is escaped for markup unless
/// the notification service is known to show bodies as plain text.
Result<void> send_with_notify_send(const FallbackText& text, const platform::WaitLimit& limit);

/// Starts a sample of the sound and returns at once; a new preview ends the
/// one still playing. "silent" plays nothing.
void preview_sound(records::NotifySound sound);

} // namespace quorvel::integration
