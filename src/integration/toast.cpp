#include "integration/toast.hpp"

#include "core/console.hpp"
#include "core/console_text.hpp"
#include "integration/activation.hpp"
#include "integration/app_icon.hpp"
#include "integration/identity.hpp"
#include "integration/toast_document.hpp"
#include "platform/commands.hpp"
#include "platform/sound.hpp"

#include <algorithm>
#include <array>
#include <mutex>

namespace quorvel::integration {

namespace {

struct SoundRow {
    records::NotifySound sound;
    std::string_view event_uri;
    std::string_view theme_event;
};

// The freedesktop theme has one instant-message sound, which serves both
// "im" and "sms"; "silent" has neither an event nor a file.
constexpr std::array<SoundRow, 5> kSounds { {
    { records::NotifySound::Default, "ms-winsoundevent:Notification.Default",
        "dialog-information" },
    { records::NotifySound::Im, "ms-winsoundevent:Notification.IM", "message-new-instant" },
    { records::NotifySound::Mail, "ms-winsoundevent:Notification.Mail", "message" },
    { records::NotifySound::Reminder, "ms-winsoundevent:Notification.Reminder",
        "alarm-clock-elapsed" },
    { records::NotifySound::Sms, "ms-winsoundevent:Notification.SMS", "message-new-instant" },
} };

const SoundRow* sound_row(records::NotifySound sound)
{
    for (const auto& row : kSounds) {
        if (row.sound == sound)
            return &row;
    }
    return nullptr;
}

} // namespace

std::optional<std::string_view> sound_event_uri(records::NotifySound sound)
{
    if (const auto* row = sound_row(sound))
        return row->event_uri;
    return std::nullopt;
}

std::optional<records::NotifySound> sound_from_event_uri(std::string_view uri)
{
    for (const auto& row : kSounds) {
        if (row.event_uri == uri)
            return row.sound;
    }
    return std::nullopt;
}

std::optional<std::string_view> sound_theme_event(records::NotifySound sound)
{
    if (const auto* row = sound_row(sound))
        return row->theme_event;
    return std::nullopt;
}

std::optional<std::filesystem::path> preview_wav(records::NotifySound sound)
{
    if (auto event = sound_theme_event(sound))
        return platform::sound_theme_file(*event);
    return std::nullopt;
}

std::string xml_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string toast_body(const Listing& listing)
{
    std::string body = fmt::format("{}원", listing.unit_price);
    if (listing.quantity_min) {
        if (listing.quantity_max && *listing.quantity_max != *listing.quantity_min)
            body += fmt::format(" · {}~{}만", *listing.quantity_min, *listing.quantity_max);
        else
            body += fmt::format(" · {}만", *listing.quantity_min);
    }
    if (listing.extra)
        body += fmt::format(" · {}", *listing.extra);
    if (listing.online.value_or(false))
        body += " · 온라인";
    body += '\n';
    body += listing.title;
    return body;
}

ToastLines split_toast_body(std::string_view body)
{
    auto feed = body.find('\n');
    if (feed == std::string_view::npos)
        return { std::string(body), {} };
    return { std::string(body.substr(0, feed)), std::string(body.substr(feed + 1)) };
}

std::string toast_xml(const ToastRequest& request, records::NotifySound sound)
{
    std::optional<std::string> link;
    if (request.listing.url)
        link = xml_escape(make_open_link(*request.listing.url));
    auto lines = split_toast_body(toast_body(request.listing));

    std::string xml = link ? fmt::format("<toast launch=\"{}\" activationType=\"protocol\">", *link)
                           : std::string("<toast>");
    // Page texts may hold characters that XML does not allow (C0 controls,
    // U+FFFE): such a document would not parse, and the alert would lose its
    // click action and sound.
    xml += "<visual><binding template=\"ToastGeneric\">";
    xml += fmt::format("<text>{}</text><text>{}</text><text>{}</text>", xml_escape(request.title),
        xml_escape(without_control_chars(lines.line1)),
        xml_escape(without_control_chars(lines.line2)));
    xml += "</binding></visual>";
    if (auto uri = sound_event_uri(sound))
        xml += fmt::format("<audio src=\"{}\"/>", *uri);
    else
        xml += "<audio silent=\"true\"/>";
    if (link) {
        xml += fmt::format("<actions><action content=\"열기\" arguments=\"{}\" "
                           "activationType=\"protocol\"/></actions>",
            *link);
    }
    xml += "</toast>";
    return xml;
}

FallbackText fallback_text(const ToastRequest& request)
{
    std::string body = toast_body(request.listing);
    if (request.listing.url) {
        body += '\n';
        body += *request.listing.url;
    }
    return { request.title, without_control_chars(body) };
}

void show_toast_with(const ToastRequest& request, records::NotifySound sound,
    const ToastSenders& senders, const std::atomic<bool>* stop)
{
    auto stopped = [&] { return stop && stop->load(); };
    auto document = read_toast_document(toast_xml(request, sound));
    if (document
        && senders.notify(*document, platform::WaitLimit::from_now(kNotifyTimeLimit, stop)))
        return;
    // A quit ends the delivery: nothing more is tried or reported.
    if (stopped())
        return;
    // The first sender's failure is not reported: the fallback shows the text.
    auto sent = senders.fallback(
        fallback_text(request), platform::WaitLimit::from_now(kFallbackTimeLimit, stop));
    if (!sent && !stopped())
        print_err_line(
            fmt::format("[notify] 토스트 실패: {}", console_safe(sent.error().message())));
}

static void play_theme_event(const std::string& event)
{
    (void)platform::play_sound_file(platform::sound_theme_file(event));
}

static void open_activation_link(const std::string& link)
{
    follow_open_link(link, [](std::string_view url) { open_url(url); });
}

// One notifier for the program's life: libnotify is bound to the thread and
// main context it first ran on, and clicks on shown notifications arrive
// there long after show_toast returned.
static platform::Notifier& app_notifier()
{
    static platform::Notifier notifier(
        { std::string(kAppDisplayName), std::string(kAppIdentifier), notification_icon() },
        open_activation_link, play_theme_event);
    return notifier;
}

void show_toast(
    const ToastRequest& request, records::NotifySound sound, const std::atomic<bool>* stop)
{
    show_toast_with(request, sound,
        { [](const platform::NotificationRequest& request, const platform::WaitLimit& limit) {
             return app_notifier().show(request, limit);
         },
            send_with_notify_send },
        stop);
}

static std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

Result<void> send_with_notify_send(const FallbackText& text, const platform::WaitLimit& limit)
{
    // Escaped only for a service that reads markup, where a title could
    // otherwise add links or formatting of its own; a plain-text service
    // would show the entities literally. A service that does not say is
    // treated as one that reads markup.
    auto caps = platform::notification_server_caps(platform::WaitLimit {
        std::min(limit.deadline, std::chrono::steady_clock::now() + kFallbackTimeLimit / 2),
        limit.stop });
    bool plain = caps && std::find(caps->begin(), caps->end(), "body-markup") == caps->end();
    std::string body = plain ? text.body : platform::notification_markup_escape(text.body);
    auto outcome = platform::run_command(
        { "notify-send",
            { fmt::format("--app-name={}", kAppDisplayName),
                fmt::format("--hint=string:desktop-entry:{}", kAppIdentifier),
                fmt::format("--icon={}", notification_icon()), "--", text.summary, body } },
        limit);
    if (!outcome)
        return std::unexpected(outcome.error());
    if (outcome->exit_code != 0) {
        std::string why = trimmed(outcome->err);
        if (why.empty())
            return fail_fmt("notify-send 종료 코드 {}", outcome->exit_code);
        return fail(why);
    }
    return {};
}

void preview_sound(records::NotifySound sound)
{
    static std::mutex mutex;
    static platform::ChildTicket playing = 0;
    auto file = preview_wav(sound);
    if (!file)
        return;
    std::lock_guard lock(mutex);
    platform::terminate_child(playing);
    playing = platform::play_sound_file(*file);
}

} // namespace quorvel::integration
