/*
 * Builds alert notifications, delivers them and plays previews of their sounds. kSounds is the one
 * table mapping each NotifySound to the event URI written into the toast document and to the sound
 * theme event used for previews. deliver_toast renders the request with toast_xml, parses it with
 * read_toast_document and tries senders.notify, then senders.fallback with fallback_text, each
 * under its own WaitLimit, recording in a caller-kept ToastOutage which sender timed out and
 * whether a failure line was printed. preview_sound keeps process-wide state so a new preview
 * replaces the playing one.
 */
#include "integration/toast.hpp"

#include "core/console.hpp"
#include "core/console_text.hpp"
#include "integration/activation.hpp"
#include "integration/app_icon.hpp"
#include "integration/identity.hpp"
#include "integration/toast_document.hpp"
#include "platform/commands.hpp"
#include "platform/notifier.hpp"
#include "platform/sound.hpp"

#include <algorithm>
#include <array>
#include <mutex>

namespace quorvel::integration {

namespace {

// One sound's entries: the enum value is the key; both views point at string literals, so rows can
// be returned by pointer.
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

// A sound absent from the table, the silent one, yields null, which the public lookups turn into
// nullopt.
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
    // Exact, case-sensitive match on the URI; the first matching row wins.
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

std::string xml_escape(std::string_view text)
{
    return platform::notification_markup_escape(text);
}

std::optional<std::filesystem::path> preview_wav(records::NotifySound sound)
{
    if (auto event = sound_theme_event(sound))
        return platform::sound_theme_file(*event);
    return std::nullopt;
}

std::string toast_body(const Listing& listing)
{
    // Price 1500, quantity 3 to 5, online gives "1500원 · 3~5만 · 온라인" then a line feed and the
    // title; a maximum equal to the minimum shows one number, and a maximum without a minimum
    // shows nothing.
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
    // Only a body built from the listing gets a click action: a request with its own body gets
    // neither the launch attribute nor the action button, even when the listing has a URL.
    if (request.listing.url && !request.body)
        link = xml_escape(make_open_link(*request.listing.url));
    auto lines = split_toast_body(request.body ? *request.body : toast_body(request.listing));

    std::string xml = link ? fmt::format("<toast launch=\"{}\" activationType=\"protocol\">", *link)
                           : std::string("<toast>");
    // Page texts may hold characters that XML does not allow (C0 controls,
    // U+FFFE): such a document would not parse, and the alert would lose its
    // click action and sound.
    xml += "<visual><binding template=\"ToastGeneric\">";
    // Body lines lose their control characters before escaping, so the entities that escaping adds
    // are never touched.
    xml += fmt::format("<text>{}</text><text>{}</text><text>{}</text>", xml_escape(request.title),
        xml_escape(without_control_chars(lines.line1)),
        xml_escape(without_control_chars(lines.line2)));
    xml += "</binding></visual>";
    // A sound without an event URI gets an explicit silent audio element rather than none.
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
    // A request's own body is shown as given; the listing's URL is appended only to a generated
    // body.
    if (request.body)
        return { request.title, without_control_chars(*request.body) };
    std::string body = toast_body(request.listing);
    if (request.listing.url) {
        body += '\n';
        body += *request.listing.url;
    }
    return { request.title, without_control_chars(body) };
}

static bool held_absent(const std::optional<ToastOutage::Clock::time_point>& until)
{
    // True only while a deadline is set and not yet reached; a past time point stays stored but no
    // longer skips the sender.
    return until && ToastOutage::Clock::now() < *until;
}

// After a failed attempt: a sender that used up its whole time is held
// absent for a while.
static void note_failure(const platform::WaitLimit& limit,
    std::optional<ToastOutage::Clock::time_point>& absent_until, const ToastOutage& outage)
{
    // A sender that fails before its limit expires, such as with an error reply, is tried again on
    // the next alert.
    if (limit.expired())
        absent_until = ToastOutage::Clock::now() + outage.absence;
}

void deliver_toast(const ToastRequest& request, records::NotifySound sound,
    const ToastSenders& senders, const ToastTimeLimits& limits, ToastOutage& outage,
    const std::atomic<bool>* stop)
{
    auto stopped = [&] { return stop && stop->load(); };
    // This message survives only when both senders are skipped as absent.
    std::string failure = "알림 서비스와 대체 발송이 모두 응답하지 않습니다";
    if (!held_absent(outage.notify_absent_until)) {
        auto document = read_toast_document(toast_xml(request, sound));
        const auto limit = platform::WaitLimit::from_now(limits.notify, stop);
        // A document that does not parse counts as a notify failure carrying the parse error;
        // notify is not called and the fallback still runs.
        Result<void> shown = document ? senders.notify(*document, limit)
                                      : Result<void>(std::unexpected(document.error()));
        if (shown) {
            // Any toast shown ends the outage, so the next double failure is printed again.
            outage.reported = false;
            return;
        }
        // A quit ends the delivery: nothing more is tried or reported.
        if (stopped())
            return;
        note_failure(limit, outage.notify_absent_until, outage);
        failure = shown.error().message();
    }
    // The first sender's failure is not reported: the fallback shows the text.
    if (!held_absent(outage.fallback_absent_until)) {
        const auto limit = platform::WaitLimit::from_now(limits.fallback, stop);
        auto sent = senders.fallback(fallback_text(request), limit);
        if (sent) {
            outage.reported = false;
            return;
        }
        if (stopped())
            return;
        note_failure(limit, outage.fallback_absent_until, outage);
        failure = sent.error().message();
    }
    // exchange sets the flag and returns its old value: three failing alerts in a row print one
    // line, and a toast shown in between re-arms it.
    if (!std::exchange(outage.reported, true))
        print_err_line(fmt::format("[notify] 토스트 실패: {}", console_safe(failure)));
}

void show_toast_with(const ToastRequest& request, records::NotifySound sound,
    const ToastSenders& senders, const ToastTimeLimits& limits, const std::atomic<bool>* stop)
{
    // A fresh outage holds nothing absent and has reported false, and it is dropped afterwards, so
    // timeouts are forgotten between calls.
    ToastOutage fresh;
    deliver_toast(request, sound, senders, limits, fresh, stop);
}

static std::string trimmed(std::string text)
{
    // Strips trailing line feeds, carriage returns and spaces from standard error so the message
    // is one line.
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
    // A failed query leaves caps empty, so plain stays false and the body is escaped.
    bool plain = caps && std::find(caps->begin(), caps->end(), "body-markup") == caps->end();
    std::string body = plain ? text.body : platform::notification_markup_escape(text.body);
    // The "--" ends notify-send's options, so a summary beginning with '-' is not read as one.
    auto outcome = platform::run_command(
        { "notify-send",
            { fmt::format("--app-name={}", kAppDisplayName),
                fmt::format("--hint=string:desktop-entry:{}", kAppIdentifier),
                fmt::format("--icon={}", notification_icon()), "--", text.summary, body } },
        limit);
    if (!outcome)
        return std::unexpected(outcome.error());
    // A non-zero exit reports the trimmed standard error, or the exit code when that is empty.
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
    // Shared by every call; stopping the old preview and starting the new one happen under one
    // lock, so concurrent calls do not interleave them.
    static std::mutex mutex;
    static platform::ChildTicket playing = 0;
    auto file = preview_wav(sound);
    // The silent sound returns before the lock, leaving any playing preview running.
    if (!file)
        return;
    std::lock_guard lock(mutex);
    platform::terminate_child(playing);
    playing = platform::play_sound_file(*file);
}

} // namespace quorvel::integration
