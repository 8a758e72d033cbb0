#pragma once
// Desktop notifications through the freedesktop notification service on the
// session bus (libnotify). libnotify is not thread-safe and delivers action
// signals only to the GLib main context that was current when it connected,
// so a Notifier owns one thread with its own main context for its whole
// life; every libnotify call runs there.

#include "core/result.hpp"
#include "core/thread_owner.hpp"
#include "platform/wait_limit.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::platform {

struct NotificationButton {
    std::string label;
    /// What the button opens, handed to the link handler when clicked.
    std::string link;
};

/// One notification, in plain text: the notifier escapes the body for
/// servers that read markup.
struct NotificationRequest {
    std::string summary;
    std::string body;
    /// A sound theme event name ("dialog-information"), sent as the
    /// sound-name hint and played by us when the server plays no sounds.
    std::optional<std::string> sound_name;
    /// Asks the server for silence (the suppress-sound hint).
    bool suppress_sound = false;
    /// Opened when the notification itself is clicked (the "default" action).
    std::optional<std::string> default_link;
    std::vector<NotificationButton> buttons;
};

struct NotifierIdentity {
    /// The application name the server shows.
    std::string app_name;
    /// The desktop entry name without ".desktop", sent as a hint.
    std::string desktop_entry;
    /// The application icon: an icon name or an image file; empty for none.
    std::string icon;
};

/// Receives the link of a clicked notification or button, on the
/// notifier's thread.
using LinkHandler = std::function<void(const std::string& link)>;
/// Plays a sound theme event when the server cannot.
using SoundPlayer = std::function<void(const std::string& event_name)>;

class Notifier {
public:
    Notifier(NotifierIdentity identity, LinkHandler on_link, SoundPlayer play_sound);
    /// Stops the thread and waits for it; notifications still shown stay
    /// with the server. A show under way stops waiting for the service at
    /// once. Only a thread held inside libnotify's own bus call (a server
    /// that answered the capability query and then went silent) is left to
    /// end on its own, after a wait of a second.
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    /// Shows one notification and waits until the server has taken it, the
    /// attempt failed (the error holds the bus's description), or `limit`
    /// ran out or was stopped. A server that does not answer in time keeps
    /// the notifier's thread busy; later shows then fail at once until it
    /// is free again.
    Result<void> show(const NotificationRequest& request, const WaitLimit& limit);

    /// How many shown notifications the server has not closed yet.
    std::size_t open_notifications();

    struct State;

private:
    std::shared_ptr<State> state_;
    ThreadOwner thread_;
};

/// The capabilities of the notification service ("body-markup", "sound",
/// …), asked within `limit`; none when no service answered in time.
std::optional<std::vector<std::string>> notification_server_caps(const WaitLimit& limit);

/// `text` with '&', '<', '>', '"' and "'" written as entities, for a
/// notification body that the server reads as markup and for the toast
/// document. Bytes that are not UTF-8 become U+FFFD first: neither D-Bus
/// nor the XML reader takes them.
std::string notification_markup_escape(std::string_view text);

} // namespace quorvel::platform
