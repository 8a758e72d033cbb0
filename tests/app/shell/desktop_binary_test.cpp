// The built program's desktop start under the private X server: the window
// "토링이" appears and is dark, a polite close (the window manager's close
// request) keeps the program running with the close dialog, and SIGTERM
// ends it normally. The configuration's watch points at 127.0.0.1. A watch
// typed into the form reaches cfg.json and the watch list, alerts on a page
// of 127.0.0.1, and its "삭제" removes it again; the clicks find the widgets
// through the widget record the test program writes.

#include "fetch/edge.hpp"
#include "records/config.hpp"
#include "records/price_history.hpp"
#include "support/browser_fixture.hpp"
#include "support/process.hpp"
#include "support/program_process.hpp"
#include "support/saved_histories.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/watch_builder.hpp"
#include "support/watched_page.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel::app::shell {

namespace fs = std::filesystem;
using runtime_test::ProgramProcess;
using test_support::shell;
using test_support::TempDir;

namespace {

// Waits for `ready` a minute at most, so a broken program fails the test
// instead of hanging it.
template <class F>
testing::AssertionResult eventually(F ready, std::string_view what = "the window's state")
{
    return test_support::wait_until(std::move(ready), std::chrono::minutes(1), what);
}

// The X window id of the visible window titled "토링이" of process `pid`,
// once it is there; empty when it never appears.
std::string wait_for_main_window(pid_t pid)
{
    std::string window;
    eventually([&] {
        std::istringstream ids(shell("xdotool search --onlyvisible --pid " + std::to_string(pid)
            + " --name '^토링이$' 2>/dev/null"));
        ids >> window;
        return !window.empty();
    });
    return window;
}

struct Stats {
    double mean = 0;
    double deviation = 0;
};

// Mean and standard deviation (0 to 1) of a screenshot's region.
Stats region_stats(const fs::path& png, const std::string& geometry)
{
    std::istringstream in(shell("convert '" + png.string() + "' -crop " + geometry
        + " +repage -colorspace Gray -format '%[fx:mean] %[fx:standard_deviation]' info: "
          "2>/dev/null"));
    Stats stats;
    in >> stats.mean >> stats.deviation;
    return stats;
}

} // namespace

TEST(desktop_binary, window_appears_dark_survives_a_polite_close_and_ends_on_sigterm)
{
    TempDir home;
    fs::path data = home / "config" / "fennlow";
    // Price bounds, so that the picture shows the summary's "≤" and "≥".
    test_support::write_file(data / "cfg.json",
        R"({"watches":[{"id":"w1","url":"http://127.0.0.1:9/list?x=barotem.com",)"
        R"("criteria":{"max_price":5000,"min_price":100}}],)"
        R"("poll_seconds_min":60,"poll_seconds_max":90})");
    // The start-up windows would cover the centre: they have been seen.
    test_support::write_file(data / "first_run_done", "");
    test_support::write_file(data / "home_prompt_dismissed", "");
    fs::create_directories(QUORVEL_ARTEFACTS);
    fs::path artefacts = QUORVEL_ARTEFACTS;

    ProgramProcess child({ "tray", "--no-update" }, home.path(), home.path());
    ASSERT_GT(child.pid(), 0);

    std::string window = wait_for_main_window(child.pid());
    ASSERT_FALSE(window.empty()) << "no window titled 토링이; stderr: " << child.err();

    // Screenshots of the window's own content (not of the screen, whose
    // frame positions the window manager may still be changing).
    auto size = [&] {
        std::istringstream in(shell("xdotool getwindowgeometry --shell " + window
            + " | grep -E '^(WIDTH|HEIGHT)=' | cut -d= -f2"));
        int w = 0, h = 0;
        in >> w >> h;
        return std::pair { w, h };
    };
    auto [w, h] = size();
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 640);
    const std::string whole = std::to_string(w) + "x" + std::to_string(h) + "+0+0";
    const std::string centre = std::to_string(w / 2) + "x" + std::to_string(h / 4) + "+"
        + std::to_string(w / 4) + "+" + std::to_string(h * 3 / 8);
    auto capture = [&](const fs::path& png) {
        shell("import -window " + window + " '" + png.string() + "' 2>/dev/null");
    };

    fs::path before = artefacts / "main_window.png";
    Stats window_stats;
    ASSERT_TRUE(eventually([&] {
        capture(before);
        window_stats = region_stats(before, whole);
        return window_stats.deviation > 0.05;
    })) << "the window stayed blank";
    EXPECT_LT(window_stats.mean, 0.35) << "the window is dark";
    Stats centre_before = region_stats(before, centre);

    // The window manager's close: the program stays and shows "창 닫기"
    // over the centre of the window. The close goes through the window
    // manager, so it is sent once the manager lists the window (on a busy
    // machine it may come up after the window).
    ASSERT_TRUE(eventually([&] {
        return shell("wmctrl -l 2>/dev/null").find("토링이") != std::string::npos;
    })) << "the window manager never listed the window";
    shell("wmctrl -c '토링이'");
    fs::path after = artefacts / "close_dialog.png";
    EXPECT_TRUE(eventually([&] {
        capture(after);
        Stats now = region_stats(after, centre);
        return now.deviation > centre_before.deviation + 0.01;
    })) << "no close dialog appeared";
    EXPECT_TRUE(child.running()) << "a polite close must not end the program";

    // The watch loop runs on its own named thread.
    std::string threads = shell("cat /proc/" + std::to_string(child.pid()) + "/task/*/comm");
    EXPECT_NE(threads.find("quorvel-loop\n"), std::string::npos) << threads;

    EXPECT_EQ(child.stop(SIGTERM), 0);
    std::string err = child.err();
    EXPECT_EQ(err.find("GUI 실행 실패"), std::string::npos) << err;
    EXPECT_EQ(err.find("[app]"), std::string::npos) << "the tray was made: " << err;
    EXPECT_TRUE(fs::exists(home / "config" / "시세 등대" / "data" / "app.ron"))
        << "the window state is saved at the end";
}

namespace {

// The tray menu as the indicator exports it on the session bus: the bus name
// of the program's connection that serves the menu, found by process id.
std::string tray_menu_bus_name(pid_t pid)
{
    return shell(
        "for n in $(gdbus call --session --dest org.freedesktop.DBus --object-path "
        "/org/freedesktop/DBus "
        "--method org.freedesktop.DBus.ListNames | grep -o \"':[0-9.]*'\" | tr -d \"'\"); do "
        "p=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
        "--method org.freedesktop.DBus.GetConnectionUnixProcessID $n 2>/dev/null | sed -E "
        "'s/.*uint32 ([0-9]+).*/\\1/'); "
        "[ \"$p\" = \""
        + std::to_string(pid)
        + "\" ] && gdbus introspect --session --dest $n --object-path "
          "/org/ayatana/NotificationItem/quorvel/Menu "
          ">/dev/null 2>&1 && { printf %s $n; break; }; done");
}

const char* const kMenuPath = "/org/ayatana/NotificationItem/quorvel/Menu";

std::string tray_menu_layout(const std::string& bus)
{
    return shell("gdbus call --session --dest " + bus + " --object-path " + kMenuPath
        + " --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[\"label\"]' 2>/dev/null");
}

// The id of the item labelled `label` in a layout text, or "".
std::string tray_item_id(const std::string& layout, const std::string& label)
{
    auto at = layout.find("{'label': <'" + label + "'>}");
    if (at == std::string::npos)
        return "";
    auto open = layout.rfind('(', at);
    return layout.substr(open + 1, layout.find(',', open) - open - 1);
}

void click_tray_item(const std::string& bus, const std::string& id)
{
    shell("gdbus call --session --dest " + bus + " --object-path " + kMenuPath
        + " --method com.canonical.dbusmenu.Event -- " + id + " clicked '<0>' 0 >/dev/null 2>&1");
}

} // namespace

TEST(desktop_binary, tray_menu_on_the_session_bus_pauses_and_quits)
{
    TempDir home;
    fs::path data = home / "config" / "fennlow";
    test_support::write_file(data / "cfg.json",
        R"({"watches":[{"id":"w1","url":"http://127.0.0.1:9/list?x=barotem.com","criteria":{}}],)"
        R"("poll_seconds_min":60,"poll_seconds_max":90})");
    test_support::write_file(data / "first_run_done", "");
    test_support::write_file(data / "home_prompt_dismissed", "");

    ProgramProcess child({ "tray", "--no-update" }, home.path(), home.path());
    ASSERT_GT(child.pid(), 0);

    std::string bus;
    ASSERT_TRUE(eventually([&] {
        bus = tray_menu_bus_name(child.pid());
        return !bus.empty();
    })) << "the tray menu is not on the session bus; stderr: "
        << child.err();

    std::string layout = tray_menu_layout(bus);
    std::string toggle = tray_item_id(layout, "감시 중지");
    ASSERT_FALSE(toggle.empty()) << layout;
    ASSERT_FALSE(tray_item_id(layout, "열기").empty()) << layout;
    std::string quit = tray_item_id(layout, "종료");
    ASSERT_FALSE(quit.empty()) << layout;

    // The pause item names the action it would take next.
    click_tray_item(bus, toggle);
    EXPECT_TRUE(eventually([&] {
        return tray_item_id(tray_menu_layout(bus), "감시 시작") == toggle;
    })) << tray_menu_layout(bus);

    click_tray_item(bus, quit);
    EXPECT_EQ(child.wait_exit(std::chrono::minutes(2)), 0);
}

namespace {

// The widgets of the program's last frame as its probe file lists them:
// label -> centre of the widget in window coordinates.
std::map<std::string, std::pair<int, int>> probe_widgets(const fs::path& file)
{
    std::map<std::string, std::pair<int, int>> widgets;
    std::istringstream lines(test_support::read_file(file));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, label;
        if (!std::getline(fields, kind, '\t') || kind != "item"
            || !std::getline(fields, label, '\t'))
            continue;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (fields >> x0 >> y0 >> x1 >> y1)
            widgets[label] = { int((x0 + x1) / 2), int((y0 + y1) / 2) };
    }
    return widgets;
}

// A press and a release with pauses, so the window's frames see the pointer
// arrive, the button go down and come up again.
void click_at(const std::string& window, std::pair<int, int> at)
{
    shell("xdotool mousemove --window " + window + " " + std::to_string(at.first) + " "
        + std::to_string(at.second) + " sleep 0.3 mousedown 1 sleep 0.2 mouseup 1 sleep 0.2");
}

class desktop_binary_browser : public fetch_test::BrowserTest { };

// How long one poll of the program may take on a busy machine while its
// browser cannot start in time: two starts that each wait out the DevTools
// port, the fallback render, then the wait between polls (3 s here). The
// program keeps its own deadlines; a test that waits on polls gives them
// this room.
constexpr std::chrono::milliseconds slowest_poll()
{
    constexpr fetch::BrowserDeadlines deadlines {};
    return 2 * deadlines.port_wait + deadlines.dump_dom_wait + std::chrono::seconds(3);
}

} // namespace

TEST_F(desktop_binary_browser, a_watch_added_in_the_form_reaches_the_list_and_its_delete_removes_it)
{
    TempDir home;
    fs::path data = home / "config" / "fennlow";
    fs::path cfg = data / "cfg.json";
    test_support::write_file(cfg, R"({"watches":[],"poll_seconds_min":3,"poll_seconds_max":3})");
    test_support::write_file(data / "first_run_done", "");
    test_support::write_file(data / "home_prompt_dismissed", "");
    fs::create_directories(QUORVEL_ARTEFACTS);
    fs::path artefacts = QUORVEL_ARTEFACTS;

    // The page the new watch polls: the baseline, then a newcomer and a
    // cheaper one, so that alert rows follow the silent first poll.
    const std::string url = server.url("/list?site=barotem.com");
    records::Watch probe_watch;
    probe_watch.url = url;
    probe_watch.notify_new_lowest = true; // the form's "최저가" switch starts on
    std::string target = runtime_test::list_target(probe_watch);
    using runtime_test::page;
    server.route_sequence("GET", target,
        {
            page({ { "A", 1000, "first" }, { "B", 1200, "second" } }),
            page({ { "B", 1200, "second" }, { "D", 1100, "newcomer" } }),
            page({ { "B", 1200, "second" }, { "D", 1100, "newcomer" }, { "E", 1050, "cheaper" } }),
        });

    const fs::path probe = home / "probe.txt";
    ProgramProcess child({ "tray", "--no-update" }, home.path(), home.path(),
        { .binary = QUORVEL_PROBE_BINARY, .env = { "QUORVEL_WIDGET_PROBE=" + probe.string() } });
    ASSERT_GT(child.pid(), 0);

    std::string window = wait_for_main_window(child.pid());
    ASSERT_FALSE(window.empty()) << "no window titled 토링이; stderr: " << child.err();
    shell("xdotool windowactivate --sync " + window + " 2>/dev/null");

    std::map<std::string, std::pair<int, int>> widgets;
    auto shows = [&](const std::string& label) {
        widgets = probe_widgets(probe);
        return widgets.contains(label);
    };
    // Clicks `label` where the probe last saw it until `done` holds. On a busy
    // machine the window can still be placed or laid out anew between the
    // probe's frame and the click, which then lands beside the widget; `done`
    // is checked before every click, so a toggle is not undone.
    auto click_until = [&](const std::string& label, auto done) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (done())
                return true;
            if (!eventually([&] { return shows(label); }))
                return false;
            click_at(window, widgets[label]);
            if (test_support::wait_until(done, std::chrono::seconds(15), label))
                return true;
        }
        return done();
    };
    ASSERT_TRUE(click_until("설정", [&] { return shows("##url"); }))
        << test_support::read_file(probe);

    // The name and the list URL typed into the form, then "감시 추가". The
    // typing waits until the window edits the field: keys that come before
    // the frame that takes the click type nothing.
    auto editing = [&](const std::string& label) {
        return shows(label) && widgets.contains("editing") && widgets["editing"] == widgets[label];
    };
    ASSERT_TRUE(click_until("##name", [&] { return editing("##name"); }))
        << test_support::read_file(probe);
    shell("xdotool type --delay 30 'probe watch'");
    ASSERT_TRUE(click_until("##url", [&] { return editing("##url"); }))
        << test_support::read_file(probe);
    shell("xdotool type --delay 30 '" + url + "'");
    // Buttons below the central panel's fold: the wheel scrolls them into
    // view (down for a widget under the fold, up for one above it). One
    // wheel step at a time, each waited for until the probe shows the
    // widget moved: a busy window takes its input late, and steps sent on
    // a stale picture would scroll past the widget, and the click after
    // them would land beside it.
    auto scrolled_into_view = [&](const std::string& label) {
        for (int step = 0; step < 40; ++step) {
            if (!eventually([&] { return shows(label); }))
                return false;
            const int y = widgets[label].second;
            if (y > 100 && y < 540)
                return true;
            shell("xdotool mousemove --window " + window + " 270 300 click "
                + (y >= 540 ? "5" : "4"));
            (void)test_support::wait_until(
                [&] { return !shows(label) || widgets[label].second != y; },
                std::chrono::seconds(15), label + " scrolled");
        }
        return false;
    };
    // Clicks a button below the fold until `done` holds, scrolling it into
    // view before each click (the window may have moved it meanwhile).
    auto click_below_fold_until = [&](const std::string& label, auto done) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (done())
                return true;
            if (!scrolled_into_view(label))
                return false;
            click_at(window, widgets[label]);
            if (test_support::wait_until(done, std::chrono::seconds(15), label))
                return true;
        }
        return done();
    };
    auto watch_count = [&](std::size_t count) {
        auto saved = records::WatcherConfig::deserialize(test_support::read_file(cfg));
        return saved && saved->watches.size() == count;
    };
    ASSERT_TRUE(click_below_fold_until("감시 추가", [&] { return watch_count(1); }))
        << test_support::read_file(cfg) << test_support::read_file(probe);
    auto saved = records::WatcherConfig::deserialize(test_support::read_file(cfg));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->watches[0].url, url);
    EXPECT_EQ(saved->watches[0].name, "probe watch");
    // The loop reloads the file and the watch list shows the row.
    EXPECT_TRUE(eventually([&] { return shows("삭제"); })) << test_support::read_file(probe);

    // "설정" again folds the form away, so the picture shows the watch row
    // and the alert rows.
    ASSERT_TRUE(shows("설정")) << test_support::read_file(probe);
    EXPECT_TRUE(click_until("설정", [&] { return shows("삭제") && !shows("##url"); }))
        << test_support::read_file(probe);

    // The fourth request of the page means the second and third polls, the
    // ones that alert, have been answered and handled.
    auto page_requests = [&] {
        int n = 0;
        for (const std::string& r : server.requests())
            n += r == "GET " + target;
        return n;
    };
    EXPECT_TRUE(test_support::wait_until(
        [&] { return page_requests() >= 4; }, 3 * slowest_poll(), "the polls that alert"))
        << [&] {
               std::string all;
               for (const std::string& r : server.requests())
                   all += r + "\n";
               return all;
           }();
    shell("import -window " + window + " '" + (artefacts / "watch_and_alerts.png").string()
        + "' 2>/dev/null");

    EXPECT_TRUE(click_below_fold_until("삭제", [&] { return watch_count(0); }))
        << test_support::read_file(cfg) << test_support::read_file(probe);
    EXPECT_EQ(test_support::read_file(cfg).find(url), std::string::npos);
    // The loop takes the change at its next cycle, after the poll under way.
    EXPECT_TRUE(test_support::wait_until(
        [&] { return !shows("삭제"); }, slowest_poll() + std::chrono::seconds(60), "the row gone"))
        << test_support::read_file(probe);

    EXPECT_EQ(child.stop(SIGTERM), 0);
    std::string err = child.err();
    EXPECT_EQ(err.find("GUI 실행 실패"), std::string::npos) << err;
}

// The desktop application started from a terminal that then closes: SIGHUP
// ends it as the menu's quit does (exit 0, histories saved, browser ended,
// no profile folder left, which the fixture checks). While it watches, a
// `watch` of the same configuration is refused with one line and exit 1.
TEST_F(desktop_binary_browser, sighup_quits_and_a_watch_beside_it_is_refused)
{
    TempDir home;
    fs::path data = home / "config" / "fennlow";
    const records::Watch w
        = test_support::WatchBuilder("window", server.url("/list?x=barotem.com"));
    fs::path cfg = runtime_test::write_one_watch_config(data, w);
    test_support::write_file(data / "first_run_done", "");
    test_support::write_file(data / "home_prompt_dismissed", "");
    server.route(
        "GET", runtime_test::list_target(w), runtime_test::page({ { "A", 1000, "first" } }));

    ProgramProcess child({ "tray", "--no-update" }, home.path(), home.path());
    ASSERT_GT(child.pid(), 0);
    ASSERT_FALSE(wait_for_main_window(child.pid()).empty()) << child.err();
    const fs::path history = cfg.string() + ".history.json";
    ASSERT_TRUE(eventually([&] { return fs::exists(history); })) << child.err();

    auto beside = test_support::run_quorvel(
        { "watch", "--no-update" }, test_support::isolated_home(home.path()));
    EXPECT_EQ(beside.exit_code, 1);
    EXPECT_EQ(beside.err,
        "실행 실패: 같은 설정을 이미 다른 창 또는 watch가 감시 중입니다: " + cfg.string() + "\n");

    EXPECT_EQ(child.stop(SIGHUP), 0);
    auto saved = test_support::saved_histories(history);
    ASSERT_EQ(saved.count("window"), 1u);
    EXPECT_EQ(saved["window"].points.at(0).min_price, 1000);
    EXPECT_TRUE(test_processes_gone());
    std::string err = child.err();
    EXPECT_EQ(err.find("GUI 실행 실패"), std::string::npos) << err;
}

// The test program writes its widget record to the file QUORVEL_WIDGET_PROBE
// names; quorvel, given the same variable, writes nothing there although its
// window draws.
TEST(desktop_binary, only_the_test_program_writes_a_widget_record)
{
    struct Case {
        const char* name;
        std::string binary;
        bool writes;
    };
    for (const Case& c : { Case { "test program", QUORVEL_PROBE_BINARY, true },
             Case { "quorvel", test_support::quorvel_binary(), false } }) {
        SCOPED_TRACE(c.name);
        TempDir home;
        fs::path data = home / "config" / "fennlow";
        test_support::write_file(data / "cfg.json", R"({"watches":[]})");
        test_support::write_file(data / "first_run_done", "");
        test_support::write_file(data / "home_prompt_dismissed", "");
        const fs::path record = home / "record.txt";
        ProgramProcess child({ "tray", "--no-update" }, home.path(), home.path(),
            { .binary = c.binary, .env = { "QUORVEL_WIDGET_PROBE=" + record.string() } });
        ASSERT_GT(child.pid(), 0);
        std::string window = wait_for_main_window(child.pid());
        ASSERT_FALSE(window.empty()) << child.err();
        if (c.writes) {
            EXPECT_TRUE(eventually(
                [&] {
                    std::string text = fs::exists(record) ? test_support::read_file(record) : "";
                    return text.find("item\t") != std::string::npos;
                },
                "a widget in the record"));
        } else {
            // Frames have been drawn once the window shows more than one colour.
            const fs::path png = home / "window.png";
            EXPECT_TRUE(eventually(
                [&] {
                    shell("import -window " + window + " '" + png.string() + "' 2>/dev/null");
                    return region_stats(png, "100%x100%+0+0").deviation > 0.05;
                },
                "the window drawn"));
        }
        EXPECT_EQ(child.stop(SIGTERM), 0) << child.err();
        EXPECT_EQ(fs::exists(record), c.writes);
    }
}

} // namespace quorvel::app::shell
