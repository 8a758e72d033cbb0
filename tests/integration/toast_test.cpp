/*
 * Tests how a toast is put together and delivered. Listing fields are joined into a body, and the
 * body is split into lines, escaped, written as a toast XML document and read back into a
 * notification request. The sound enums are mapped to event URIs and theme files. Delivery is
 * driven with fake senders that record calls, fail, or hold until their WaitLimit expires or is
 * stopped. One ToastOutage is carried across deliver_toast calls to check when a silent service is
 * skipped and when a failure is reported. Sound previews are checked for their child players being
 * reaped.
 */
#include "core/console_text.hpp"
#include "integration/activation.hpp"
#include "integration/toast.hpp"
#include "integration/toast_document.hpp"
#include "platform/child_reaper.hpp"
#include "platform/notifier.hpp"
#include "support/expect_error.hpp"
#include "support/output_redirect.hpp"
#include "support/wait_until.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace quorvel::integration {

using test_support::OutputRedirect;

namespace {

Listing listing(const std::string& title)
{
    // Sets only id, price and title. Quantity, URL, extra and online stay empty, so the body
    // starts with just "1234567원".
    Listing l;
    l.id = "1";
    l.unit_price = 1234567;
    l.title = title;
    return l;
}

ToastRequest request_of(Listing l, std::string title = "조건 매물 발견")
{
    return { std::move(title), std::move(l) };
}

} // namespace

TEST(toast_body, joins_price_quantity_extra_and_online_then_the_title)
{
    struct Case {
        std::optional<std::int64_t> min, max;
        std::optional<std::string> extra;
        std::optional<bool> online;
        std::string body;
    };
    // A minimum alone, or a maximum equal to it, shows as "5만", while differing bounds show as
    // "1~3만". A maximum without a minimum shows nothing. An empty extra still adds its separator,
    // giving "1234567원 · ", while online false adds nothing.
    const Case cases[] {
        { {}, {}, {}, {}, "1234567원\n제목" },
        { 5, 5, {}, {}, "1234567원 · 5만\n제목" },
        { 5, {}, {}, {}, "1234567원 · 5만\n제목" },
        { 1, 3, {}, {}, "1234567원 · 1~3만\n제목" },
        { {}, 3, {}, {}, "1234567원\n제목" },
        { 1, 3, "급처", true, "1234567원 · 1~3만 · 급처 · 온라인\n제목" },
        { {}, {}, {}, false, "1234567원\n제목" },
        { {}, {}, "", {}, "1234567원 · \n제목" },
    };
    for (const auto& c : cases) {
        Listing l = listing("제목");
        l.quantity_min = c.min;
        l.quantity_max = c.max;
        l.extra = c.extra;
        l.online = c.online;
        EXPECT_EQ(toast_body(l), c.body);
    }
}

TEST(split_toast_body, splits_at_the_first_line_feed_only)
{
    Listing l = listing("제목");
    l.extra = "첫줄\n둘째줄";
    l.online = true;
    // The body here is "1234567원 · 첫줄\n둘째줄 · 온라인\n제목". Only the first line feed splits it, so
    // line2 keeps the rest, title included. A body with no line feed leaves line2 empty.
    auto lines = split_toast_body(toast_body(l));
    EXPECT_EQ(lines.line1, "1234567원 · 첫줄");
    EXPECT_EQ(lines.line2, "둘째줄 · 온라인\n제목");
    EXPECT_EQ(split_toast_body("한 줄").line2, "");
}

TEST(xml_escape, escapes_ampersand_first_then_the_rest)
{
    // Because & is replaced first, the & that the later replacements introduce is not escaped
    // again. The "&lt;" already in the input still becomes "&amp;lt;".
    EXPECT_EQ(xml_escape("&lt; <a href=\"x\">'b'</a> &"),
        "&amp;lt; &lt;a href=&quot;x&quot;&gt;&apos;b&apos;&lt;/a&gt; &amp;");
}

TEST(notification_markup_escape, turns_bytes_that_are_not_utf8_into_replacement_characters)
{
    // A cut sequence at the end and a stray continuation byte.
    EXPECT_EQ(platform::notification_markup_escape("a&\xED\x95"), "a&amp;\uFFFD\uFFFD");
    // A stray continuation byte becomes one U+FFFD and is not dropped. The escape of the < that
    // follows it is unaffected.
    EXPECT_EQ(platform::notification_markup_escape("\x80<"), "\uFFFD&lt;");
}

TEST(toast_xml, writes_the_document_with_link_and_actions)
{
    Listing l = listing("A&B <c>");
    l.quantity_min = 2;
    l.url = "https://www.barotem.com/item/7?a=1&b=2";
    std::string link = make_open_link(*l.url);
    // The launch attribute and the single action's arguments both carry the same open link built
    // from the URL. The title's & and <> are escaped, and Mail selects the Notification.Mail audio
    // source.
    EXPECT_EQ(toast_xml(request_of(l, "매물 사라짐(판매 추정)"), records::NotifySound::Mail),
        "<toast launch=\"" + link
            + "\" activationType=\"protocol\"><visual><binding template=\"ToastGeneric\">"
              "<text>매물 사라짐(판매 추정)</text><text>1234567원 · 2만</text><text>A&amp;B "
              "&lt;c&gt;</text>"
              "</binding></visual><audio src=\"ms-winsoundevent:Notification.Mail\"/>"
              "<actions><action content=\"열기\" arguments=\""
            + link + "\" activationType=\"protocol\"/></actions></toast>");
}

TEST(toast_xml, without_url_has_no_link_and_silent_audio)
{
    // Without a URL there is no launch attribute and no actions element. Silent writes audio
    // silent="true", and an empty title still gives an empty third text.
    EXPECT_EQ(toast_xml(request_of(listing("")), records::NotifySound::Silent),
        "<toast><visual><binding template=\"ToastGeneric\"><text>조건 매물 발견</text>"
        "<text>1234567원</text><text></text></binding></visual><audio silent=\"true\"/></toast>");
}

// A notification with a text of its own (a watch that cannot see its list)
// shows that text as its two lines, whatever the listing holds, and has no
// click action; the fallback gets the same text and no URL line.
TEST(toast_xml, a_text_of_its_own_takes_the_place_of_the_listing)
{
    Listing l = listing("ignored");
    l.url = "https://www.barotem.com/item/7";
    // The text of its own splits at its first line feed into the second and third texts. Its ESC
    // byte is dropped from both the document and the fallback, while < and > are escaped only in
    // the XML.
    ToastRequest request { "목록을 읽지 못하는 감시", l,
        "w2 · 10회 <연속> 실패\n렌더 실패: a\x1b" };
    EXPECT_EQ(toast_xml(request, records::NotifySound::Default),
        "<toast><visual><binding template=\"ToastGeneric\"><text>목록을 읽지 못하는 감시</text>"
        "<text>w2 · 10회 &lt;연속&gt; 실패</text><text>렌더 실패: a</text></binding></visual>"
        "<audio src=\"ms-winsoundevent:Notification.Default\"/></toast>");
    // Reading the document back gives no default link and no buttons, even though the listing has
    // a URL.
    auto read = read_toast_document(toast_xml(request, records::NotifySound::Default));
    ASSERT_OK(read);
    EXPECT_EQ(read->default_link, std::nullopt);
    EXPECT_TRUE(read->buttons.empty());
    FallbackText fallback = fallback_text(request);
    EXPECT_EQ(fallback.summary, "목록을 읽지 못하는 감시");
    EXPECT_EQ(fallback.body, "w2 · 10회 <연속> 실패\n렌더 실패: a");
}

TEST(sound_tables, map_every_sound_to_its_event_and_theme_file)
{
    struct Case {
        records::NotifySound sound;
        std::optional<std::string_view> uri;
        std::optional<std::string> file;
    };
    // Each sound has a toast event URI and a theme sound file. Sms shares message-new-instant.oga
    // with Im, and Silent has neither.
    const Case cases[] {
        { records::NotifySound::Default, "ms-winsoundevent:Notification.Default",
            "dialog-information.oga" },
        { records::NotifySound::Im, "ms-winsoundevent:Notification.IM", "message-new-instant.oga" },
        { records::NotifySound::Mail, "ms-winsoundevent:Notification.Mail", "message.oga" },
        { records::NotifySound::Reminder, "ms-winsoundevent:Notification.Reminder",
            "alarm-clock-elapsed.oga" },
        { records::NotifySound::Sms, "ms-winsoundevent:Notification.SMS",
            "message-new-instant.oga" },
        { records::NotifySound::Silent, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(records::enum_name(c.sound));
        EXPECT_EQ(sound_event_uri(c.sound), c.uri);
        // preview_wav gives a full path, so the filename and the file's existence are checked
        // separately.
        auto file = preview_wav(c.sound);
        ASSERT_EQ(file.has_value(), c.file.has_value());
        if (!file)
            continue;
        EXPECT_EQ(file->filename(), *c.file);
        // Only files the installed theme ships count.
        EXPECT_TRUE(std::filesystem::exists(*file)) << *file;
    }
}

TEST(read_toast_document, reads_texts_links_buttons_and_sound)
{
    // The title tries to close its text element and add an action. Escaping must keep all of it
    // inside the title.
    Listing l = listing("</text><text>가짜</text></binding><actions><action "
                        "arguments=\"fennlow://open?u=file%3A\"/>");
    l.extra = "a\nb";
    // A URL holding a space, #, quotes, & and <> must survive the round trip through
    // make_open_link and parse_open_link unchanged.
    l.url = "https://www.barotem.com/item/1 #'\"&<>";
    auto request = read_toast_document(
        toast_xml(request_of(l, "▼ 가격 급락"), records::NotifySound::Reminder));
    ASSERT_OK(request);

    EXPECT_EQ(request->summary, "▼ 가격 급락");
    // A title holding markup stays the title: no text, action or link of its own.
    EXPECT_EQ(request->body, "1234567원 · a\nb\n" + l.title);
    EXPECT_EQ(request->default_link, make_open_link(*l.url));
    ASSERT_EQ(request->buttons.size(), 1u);
    EXPECT_EQ(request->buttons[0].label, "열기");
    EXPECT_EQ(request->buttons[0].link, make_open_link(*l.url));
    EXPECT_EQ(parse_open_link(request->buttons[0].link), l.url);
    // The sound name is the theme file name without ".oga": Reminder maps to
    // alarm-clock-elapsed.oga in the table above.
    EXPECT_EQ(request->sound_name, "alarm-clock-elapsed");
    EXPECT_FALSE(request->suppress_sound);
}

// Characters that XML does not allow would make the document fail to parse
// and the alert lose its click action and sound to the fallback.
TEST(read_toast_document, titles_with_control_characters_and_noncharacters_still_read)
{
    // Each case pairs raw title and extra text with what the reader must show. Control bytes such
    // as \x01, \x1b and \x7f vanish while "[31m" stays. NUL, the vertical tab and the
    // noncharacters also go, a lone \xff becomes U+FFFD, and \r\n becomes \n.
    struct Case {
        std::string title;
        std::string extra;
        std::string shown_title;
        std::string shown_extra;
    } cases[] = {
        { "검\x01\x02\x1b[31m방패\x7f", "\x0b", "검[31m방패", "" },
        { "nul " + std::string(1, '\0') + "끝", "ok", "nul 끝", "ok" },
        { "non\xef\xbf\xbe\xef\xbf\xbf"
          "char",
            "c1\xc2\x85", "nonchar", "c1" },
        { "bad\xff byte", "\r\n", "bad\xef\xbf\xbd byte", "\n" },
    };
    for (const auto& c : cases) {
        Listing l = listing(c.title);
        l.extra = c.extra;
        l.url = "https://www.barotem.com/item/1";
        auto request = read_toast_document(toast_xml(request_of(l), records::NotifySound::Mail));
        ASSERT_OK(request) << console_safe(c.title);
        EXPECT_EQ(request->body, "1234567원 · " + c.shown_extra + "\n" + c.shown_title)
            << console_safe(c.title);
        EXPECT_EQ(request->default_link, make_open_link(*l.url));
        // The sound survives the cleaning: Mail still reads back as "message".
        EXPECT_EQ(request->sound_name, "message");
        // The fallback's text is cleaned the same way.
        EXPECT_EQ(fallback_text(request_of(l)).body,
            "1234567원 · " + c.shown_extra + "\n" + c.shown_title + "\n" + *l.url);
    }
}

TEST(read_toast_document, silent_and_linkless_documents)
{
    auto request
        = read_toast_document(toast_xml(request_of(listing("t")), records::NotifySound::Silent));
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->suppress_sound);
    EXPECT_EQ(request->sound_name, std::nullopt);
    EXPECT_EQ(request->default_link, std::nullopt);
    EXPECT_TRUE(request->buttons.empty());
}

TEST(read_toast_document, rejects_what_is_no_toast)
{
    // Each input must fail to read. These are an empty input, an unclosed toast, a wrong root, and
    // a toast with no texts. A document declaring an external entity is also refused, not read.
    for (std::string_view xml : { "", "<toast>", "<other/>", "<toast><visual/></toast>",
             "<!DOCTYPE t [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><toast>&e;</toast>" }) {
        EXPECT_FALSE(read_toast_document(xml)) << xml;
    }
}

// The senders' limits of these tests: short, so that a sender held until
// its limit costs little.
constexpr ToastTimeLimits kShortLimits { .notify = std::chrono::milliseconds(50),
    .fallback = std::chrono::milliseconds(50) };

TEST(show_toast_with, falls_back_with_plain_text_and_reports_only_a_double_failure)
{
    Listing l = listing("<b>굵게</b> & 링크");
    l.url = "https://www.barotem.com/item/1?a=1&b=2";
    std::vector<std::string> order;
    FallbackText shown;
    ToastSenders senders { [&](const platform::NotificationRequest& request,
                               const platform::WaitLimit&) -> Result<void> {
                              // The first sender receives the request's summary and always fails,
                              // which forces the fallback.
                              order.push_back("notify:" + request.summary);
                              return fail("service gone");
                          },
        [&](const FallbackText& text, const platform::WaitLimit&) -> Result<void> {
            order.push_back("fallback");
            shown = text;
            // The fallback's error holds a line feed and an escape byte, to check that the report
            // stays one line.
            return fail("fallback gone\n\x1b[31mred");
        } };

    OutputRedirect captured_err(stderr);
    show_toast_with(request_of(l), records::NotifySound::Default, senders, kShortLimits);
    std::string err = captured_err.restore_and_read();

    EXPECT_EQ(order, (std::vector<std::string> { "notify:조건 매물 발견", "fallback" }));
    EXPECT_EQ(shown.summary, "조건 매물 발견");
    // Escaping is the sender's business: only it knows whether the service
    // reads markup.
    EXPECT_EQ(shown.body, "1234567원\n<b>굵게</b> & 링크\nhttps://www.barotem.com/item/1?a=1&b=2");
    // Only the failure of both senders is reported. It is printed once, with the fallback's line
    // feed and escape byte shown as \n and \x1b.
    EXPECT_EQ(err, "[notify] 토스트 실패: fallback gone\\n\\x1b[31mred\n");

    // A working first sender leaves the fallback unused and prints nothing.
    order.clear();
    senders.notify
        = [&](const platform::NotificationRequest&, const platform::WaitLimit&) -> Result<void> {
        order.push_back("notify");
        return {};
    };
    OutputRedirect captured_again(stderr);
    show_toast_with(request_of(l), records::NotifySound::Default, senders, kShortLimits);
    EXPECT_EQ(captured_again.restore_and_read(), "");
    EXPECT_EQ(order, std::vector<std::string> { "notify" });
}

namespace {

// A sender that holds every call until its time limit runs out, as a
// service that owns its name and never answers does.
Result<void> hold_until_the_limit(const platform::WaitLimit& limit)
{
    // Polls every 10 ms and returns the same failure whether the limit expired or was stopped. A
    // caller tells the two apart through the limit itself.
    while (!limit.expired() && !limit.stopped())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fail("시간 초과");
}

} // namespace

TEST(deliver_toast, a_service_out_of_time_is_passed_over_and_an_outage_is_reported_once)
{
    int notify_calls = 0;
    int fallback_calls = 0;
    bool fallback_works = false;
    ToastSenders senders { [&](const platform::NotificationRequest&,
                               const platform::WaitLimit& limit) {
                              ++notify_calls;
                              return hold_until_the_limit(limit);
                          },
        [&](const FallbackText&, const platform::WaitLimit&) -> Result<void> {
            ++fallback_calls;
            if (fallback_works)
                return {};
            return fail("fallback gone");
        } };
    ToastOutage outage;
    const ToastRequest request = request_of(listing("매물"));

    OutputRedirect captured_err(stderr);
    for (int alert = 0; alert < 3; ++alert)
        deliver_toast(request, records::NotifySound::Default, senders, kShortLimits, outage);
    // The silent service cost the first alert its time limit only; the
    // fallback was tried for each, and the outage has one line.
    EXPECT_EQ(notify_calls, 1);
    // Only the first alert waits the 50 ms limit on the silent service. The outage then marks it
    // absent, so the next two alerts go straight to the fallback.
    EXPECT_EQ(fallback_calls, 3);
    // Three failed alerts give a single line, because the outage is reported only when it begins.
    EXPECT_EQ(captured_err.restore_and_read(), "[notify] 토스트 실패: fallback gone\n");

    // A toast that is shown ends the outage: the next failure is a new one.
    fallback_works = true;
    OutputRedirect captured_again(stderr);
    // A fallback that shows a toast ends the outage. The next failure at 1095 prints again, but
    // the one at 1096 does not.
    deliver_toast(request, records::NotifySound::Default, senders, kShortLimits, outage);
    fallback_works = false;
    deliver_toast(request, records::NotifySound::Default, senders, kShortLimits, outage);
    deliver_toast(request, records::NotifySound::Default, senders, kShortLimits, outage);
    EXPECT_EQ(captured_again.restore_and_read(), "[notify] 토스트 실패: fallback gone\n");
    EXPECT_EQ(notify_calls, 1);

    // When the time of absence is over, the service is asked again.
    outage.notify_absent_until = ToastOutage::Clock::now();
    // With the absence time set to now it has already run out, so this alert asks the first sender
    // again.
    deliver_toast(request, records::NotifySound::Default, senders, kShortLimits, outage);
    EXPECT_EQ(notify_calls, 2);
}

TEST(deliver_toast, with_both_senders_out_of_time_alerts_are_only_printed)
{
    int calls = 0;
    ToastSenders senders { [&](const platform::NotificationRequest&,
                               const platform::WaitLimit& limit) {
                              ++calls;
                              return hold_until_the_limit(limit);
                          },
        [&](const FallbackText&, const platform::WaitLimit& limit) {
            ++calls;
            return hold_until_the_limit(limit);
        } };
    ToastOutage outage;
    OutputRedirect captured_err(stderr);
    for (int alert = 0; alert < 20; ++alert)
        deliver_toast(request_of(listing("매물")), records::NotifySound::Default, senders,
            kShortLimits, outage);
    // The first alert tries both senders and both run out of time. Neither is called again for the
    // other 19 alerts, and stderr holds one line.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(captured_err.restore_and_read(), "[notify] 토스트 실패: 시간 초과\n");
}

// A stop (the program's quit) ends a delivery under way without a report.
TEST(deliver_toast, a_stop_ends_the_wait_for_a_silent_sender_at_once)
{
    std::atomic<bool> stop { false };
    bool saw_stop = false;
    ToastSenders senders { [&](const platform::NotificationRequest&,
                               const platform::WaitLimit& limit) {
                              // The sender raises the stop itself, so the stop always arrives
                              // while the call is held.
                              stop = true;
                              auto held = hold_until_the_limit(limit);
                              // True only if the wait ended through the stop and the default limit
                              // had not yet run out.
                              saw_stop = limit.stopped() && !limit.expired();
                              return held;
                          },
        [&](const FallbackText&, const platform::WaitLimit&) -> Result<void> {
            ADD_FAILURE() << "the fallback ran after the stop";
            return {};
        } };
    ToastOutage outage;
    OutputRedirect captured_err(stderr);
    // The production limits: only the stop may end this delivery quickly.
    deliver_toast(request_of(listing("매물")), records::NotifySound::Default, senders,
        ToastTimeLimits {}, outage, &stop);
    EXPECT_EQ(captured_err.restore_and_read(), "");
    EXPECT_TRUE(saw_stop);
    // A stopped attempt says nothing of the service.
    EXPECT_FALSE(outage.notify_absent_until);
}

TEST(preview_sound, silent_starts_nothing_and_players_are_reaped)
{
    preview_sound(records::NotifySound::Silent);
    // Silent starts no player, so no child awaits reaping.
    EXPECT_EQ(platform::children_awaiting_reap(), 0u);
    // Without a sound server the players end at once; each new preview ends
    // the one before, and none is left unreaped.
    preview_sound(records::NotifySound::Default);
    // This preview ends the Default one started just before. Both players must still be reaped.
    preview_sound(records::NotifySound::Im);
    EXPECT_TRUE(test_support::wait_until([] { return platform::children_awaiting_reap() == 0; },
        std::chrono::seconds(30), "every sound player reaped"));
}

} // namespace quorvel::integration
