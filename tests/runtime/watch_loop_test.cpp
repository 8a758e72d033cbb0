#include "runtime/watch_loop.hpp"

#include "fake_services.hpp"
#include "records/price_history.hpp"
#include "records/sample_config.hpp"
#include "support/expect_error.hpp"
#include "support/isolated_home.hpp"
#include "support/list_page.hpp"
#include "support/output_redirect.hpp"
#include "support/saved_histories.hpp"
#include "support/temp_dir.hpp"
#include "support/watch_builder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::runtime {

using namespace runtime_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::IsolatedHome;
using test_support::OutputRedirect;
using test_support::read_file;
using test_support::write_file;

TEST(wait_bounds, lower_bound_at_least_three_upper_at_least_the_lower)
{
    struct Case {
        std::uint64_t min, max, low, high;
    };
    const Case cases[] = {
        { 0, 0, 3, 3 },
        { 10, 5, 10, 10 },
        { 5, 15, 5, 15 },
        { 2, 2, 3, 3 },
        { UINT64_MAX, 0, UINT64_MAX, UINT64_MAX },
    };
    for (const auto& c : cases) {
        WaitBounds b = wait_bounds(c.min, c.max);
        EXPECT_EQ(b.low, c.low) << c.min << "," << c.max;
        EXPECT_EQ(b.high, c.high) << c.min << "," << c.max;
    }
}

TEST(interruptible_sleep, sleeps_in_slices_and_ends_on_quit_or_check_now)
{
    ControlFlags flags;
    std::vector<std::chrono::milliseconds> slices;
    auto record = [&](std::chrono::milliseconds d) { slices.push_back(d); };
    interruptible_sleep(300ms, flags, record);
    EXPECT_EQ(slices, (std::vector<std::chrono::milliseconds> { 250ms, 50ms }));

    slices.clear();
    interruptible_sleep(10s, flags, [&](std::chrono::milliseconds d) {
        slices.push_back(d);
        if (slices.size() == 2)
            flags.check_now = true;
    });
    EXPECT_EQ(slices.size(), 2u);
    EXPECT_FALSE(flags.check_now) << "check-now is taken";

    slices.clear();
    interruptible_sleep(10s, flags, [&](std::chrono::milliseconds d) {
        slices.push_back(d);
        flags.quit = true;
    });
    EXPECT_EQ(slices.size(), 1u);
    EXPECT_TRUE(flags.quit) << "quit is never cleared";
}

namespace {

std::string config_text(int watches, std::uint64_t min_secs = 3, std::uint64_t max_secs = 3)
{
    records::WatcherConfig config;
    for (int i = 0; i < watches; ++i) {
        const std::string id = fmt::format("w{}", i + 1);
        const std::string url = fmt::format("http://127.0.0.1:9/list{}?x=barotem.com", i + 1);
        config.watches.push_back(test_support::WatchBuilder(id, url).max_price(5000));
    }
    config.poll_min_secs = min_secs;
    config.poll_max_secs = max_secs;
    return config.serialize();
}

class Loop : public testing::Test {
protected:
    Loop() { world.pages = { list_page({ { "1", 1000, "a" }, { "2", 1200, "b" } }) }; }

    /// Runs the loop on this thread until a hook raises quit.
    Result<void> run(std::optional<fs::path> path)
    {
        OutputRedirect captured_out(stdout);
        OutputRedirect captured_err(stderr);
        LoopServices services = world.services();
        auto result = run_watch_loop(std::move(path), status, flags, services);
        err = captured_err.restore_and_read();
        out = captured_out.restore_and_read();
        return result;
    }
    SharedStatus snapshot()
    {
        return *status->with_locked([](SharedStatus& s) { return s; });
    }
    static std::size_t count(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    void quit_after_renders(std::size_t renders)
    {
        world.after_sleep = [this, renders] {
            if (world.rendered_urls.size() >= renders)
                flags->quit = true;
        };
    }

    /// run() on a thread of its own. A loop still blocked after 30 seconds
    /// (in an open of the FIFO at `fifo`) is freed by opening both ends of
    /// it, and the test fails instead of hanging.
    Result<void> run_unless_blocked(std::optional<fs::path> path, const fs::path& fifo)
    {
        auto running = std::async(std::launch::async, [&] { return run(path); });
        if (running.wait_for(30s) == std::future_status::ready)
            return running.get();
        ADD_FAILURE() << "the loop blocked on " << fifo;
        // A reader that stays frees a blocked open for writing; a writer
        // that comes and goes frees a blocked open for reading with an
        // empty read.
        int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        auto result = running.get();
        if (reader >= 0)
            ::close(reader);
        return result;
    }
    /// The entries of `dir` whose names begin with `prefix`.
    static std::vector<fs::path> entries_starting(const fs::path& dir, const std::string& prefix)
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().starts_with(prefix))
                found.push_back(entry.path());
        }
        return found;
    }

    IsolatedHome home;
    FakeWorld world;
    SharedStatusHandle status = make_shared_state().first;
    ControlFlagsHandle flags = std::make_shared<ControlFlags>();
    std::string out, err;
};

} // namespace

TEST_F(Loop, without_a_configuration_file_writes_the_sample_and_its_first_poll_is_silent)
{
    quit_after_renders(1);
    ASSERT_TRUE(run(std::nullopt).has_value());
    const fs::path cfg = home / "config/fennlow/cfg.json";
    EXPECT_EQ(read_file(cfg), records::sample_config().serialize());
    EXPECT_NE(out.find("[watcher] 설정 파일 생성: " + cfg.string()
                  + " — 편집·저장하면 자동 반영됩니다.\n"),
        std::string::npos)
        << out;
    EXPECT_NE(
        out.find("[watcher] 시작 — 설정: " + cfg.string() + " (폴링·렌더 Edge/Chrome 헤드리스)\n"),
        std::string::npos);
    EXPECT_NE(out.find("[watcher] 설정 로드: 감시 1개\n"), std::string::npos);
    EXPECT_EQ(out.find("[alert]"), std::string::npos);
    EXPECT_TRUE(world.toasts.empty());
    EXPECT_EQ(world.identity_registrations, 1);

    SharedStatus s = snapshot();
    EXPECT_EQ(s.config_path_text, cfg.string());
    EXPECT_EQ(s.status_text, "중지됨");
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.watch_rows.size(), 1u);
    EXPECT_FALSE(s.recent_alerts.empty());
    records::PriceHistories saved = test_support::saved_histories(records::history_path(cfg));
    EXPECT_TRUE(saved.contains(records::sample_config().watches.at(0).id));
}

TEST_F(Loop, a_directory_at_the_configuration_path_runs_on_the_sample_and_keeps_the_history_file)
{
    const fs::path cfg = home / "cfg.json";
    fs::create_directories(cfg);
    const std::string stored
        = R"({"old":{"points":[{"ts":1,"min_price":5}],"all_time_low":5,)"
          R"("sig":7,"drop_armed":true,"all_time_high":null,"jump_armed":true}})";
    write_file(records::history_path(cfg), stored);
    quit_after_renders(3);
    ASSERT_TRUE(run(cfg).has_value());
    EXPECT_TRUE(fs::is_directory(cfg));
    EXPECT_EQ(count(err, "[watcher] 설정 읽기/파싱 실패 — 이전 설정 유지\n"), 3u);
    EXPECT_EQ(world.rendered_urls.size(), 3u);
    EXPECT_EQ(read_file(records::history_path(cfg)), stored);
    EXPECT_TRUE(snapshot().watch_rows.empty());
}

TEST_F(Loop, every_wait_lasts_a_draw_between_the_bounds_in_quarter_second_slices)
{
    const fs::path cfg = home / "cfg.json";
    write_file(cfg, config_text(2, 10, 5));
    quit_after_renders(2);
    ASSERT_TRUE(run(cfg).has_value());
    ASSERT_FALSE(world.random_draws.empty());
    for (auto [low, high] : world.random_draws) {
        EXPECT_EQ(low, 10u);
        EXPECT_EQ(high, 10u);
    }
    // The first wait: 40 slices of 250 ms before the second watch's poll.
    ASSERT_GE(world.sleeps.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i)
        EXPECT_EQ(world.sleeps[i], 250ms);
    EXPECT_EQ(world.random_draws.size(), 2u) << "the quit ends the second wait after one slice";
}

TEST_F(Loop, quit_during_a_wait_ends_the_loop_at_the_next_slice_with_histories_saved)
{
    const fs::path cfg = home / "cfg.json";
    write_file(cfg, config_text(1, 60, 60));
    std::size_t sleeps_at_quit = 0;
    world.after_sleep = [&] {
        if (world.sleeps.size() == 5) {
            flags->quit = true;
            sleeps_at_quit = world.sleeps.size();
        }
    };
    ASSERT_TRUE(run(cfg).has_value());
    EXPECT_EQ(world.sleeps.size(), sleeps_at_quit) << "no slice slept after quit";
    SharedStatus s = snapshot();
    EXPECT_EQ(s.status_text, "중지됨");
    EXPECT_FALSE(s.running);
    EXPECT_TRUE(test_support::saved_histories(records::history_path(cfg)).contains("w1"));
}

TEST_F(Loop, check_now_ends_the_wait_and_the_next_watch_is_polled)
{
    const fs::path cfg = home / "cfg.json";
    write_file(cfg, config_text(2, 60, 60));
    world.after_sleep = [&] {
        if (world.sleeps.size() == 1)
            flags->check_now = true;
        if (world.rendered_urls.size() >= 2)
            flags->quit = true;
    };
    ASSERT_TRUE(run(cfg).has_value());
    ASSERT_EQ(world.rendered_urls.size(), 2u);
    EXPECT_NE(world.rendered_urls[1].find("/list2?"), std::string::npos);
    EXPECT_FALSE(flags->check_now);
}

TEST_F(Loop, pause_shows_its_text_polls_nothing_and_resume_starts_with_a_silent_poll)
{
    const fs::path cfg = home / "cfg.json";
    write_file(cfg, config_text(1));
    std::optional<SharedStatus> while_paused;
    std::size_t renders_while_paused = 0;
    int phase = 0;
    world.after_sleep = [&] {
        if (phase == 0 && world.rendered_urls.size() == 1) {
            flags->paused = true;
            phase = 1;
        } else if (phase == 1 && snapshot().status_text != "알림 1개 감시 중") {
            // Now inside a paused cycle: a configuration change is loaded there too.
            while_paused = snapshot();
            renders_while_paused = world.rendered_urls.size();
            write_file(cfg, config_text(2));
            flags->config_changed = true;
            phase = 2;
        } else if (phase == 2) {
            flags->paused = false;
            world.pages = { list_page({ { "1", 1000, "a" }, { "3", 800, "new" } }) };
            phase = 3;
        } else if (phase == 3 && world.rendered_urls.size() >= 3) {
            flags->quit = true;
        }
    };
    ASSERT_TRUE(run(cfg).has_value());
    ASSERT_TRUE(while_paused.has_value());
    EXPECT_EQ(while_paused->status_text, "감시 중지됨 — \u2018감시 시작\u2019으로 재개");
    EXPECT_FALSE(while_paused->running);
    EXPECT_EQ(renders_while_paused, 1u);
    EXPECT_NE(out.find("[watcher] 설정 로드: 감시 2개\n"), std::string::npos);
    // After the resume both watches start with a baseline: nothing shown,
    // and the rows of before the pause are gone.
    EXPECT_EQ(out.find("[alert]"), std::string::npos) << out;
    SharedStatus s = snapshot();
    for (const auto& row : s.recent_alerts)
        EXPECT_NE(row.title, "b") << "a row from before the pause survived";
    EXPECT_EQ(s.watch_rows.size(), 2u);
}

TEST_F(Loop, a_changed_file_is_read_only_when_the_flag_is_raised)
{
    const fs::path cfg = home / "cfg.json";
    write_file(cfg, config_text(1));
    int phase = 0;
    world.after_sleep = [&] {
        if (phase == 0 && world.rendered_urls.size() == 1) {
            write_file(cfg, config_text(3));
            phase = 1;
        } else if (phase == 1 && world.rendered_urls.size() == 2) {
            EXPECT_EQ(snapshot().watch_rows.size(), 1u);
            flags->config_changed = true;
            phase = 2;
        } else if (phase == 2 && world.rendered_urls.size() >= 5) {
            flags->quit = true;
        }
    };
    ASSERT_TRUE(run(cfg).has_value());
    EXPECT_EQ(count(out, "[watcher] 설정 로드:"), 2u);
    EXPECT_NE(out.find("[watcher] 설정 로드: 감시 3개\n"), std::string::npos);
    EXPECT_EQ(snapshot().watch_rows.size(), 3u);
}

// Three watches, the site of the second refusing twelve polls: its row is
// marked from its first failure with the time of that failure and the
// latest cause, the others never; its tenth failure in a row gives one line
// and one notification that name it and the cause; the poll that reads its
// list again clears the mark and says so in one line, without a
// notification. Nothing else of it changes: its first good poll is still
// its silent first one, and the failed polls left no price point.
TEST_F(Loop, a_watch_that_cannot_see_its_list_is_marked_announced_once_and_seen_again)
{
    const fs::path cfg = home / "cfg.json";
    write_file(cfg, config_text(3));
    const std::string cause = "페이지 열기 실패: net::ERR_CONNECTION_REFUSED";
    int refusals_left = 12;
    std::vector<std::vector<WatchRow>> rows_after_pass;
    std::vector<std::size_t> notices_after_pass;
    auto notices = [&] {
        return std::count_if(world.toasts.begin(), world.toasts.end(),
            [](const auto& toast) { return toast.first.title == "목록을 읽지 못하는 감시"; });
    };
    world.page_of = [&](std::string_view url) -> std::optional<Result<std::string>> {
        if (url.find("/list3?") != std::string_view::npos) {
            // The third watch's poll follows the second's: what the pass
            // left of the second is in the status now.
            rows_after_pass.push_back(snapshot().watch_rows);
            notices_after_pass.push_back(std::size_t(notices()));
        }
        if (url.find("/list2?") == std::string_view::npos)
            return std::nullopt;
        if (refusals_left > 0) {
            --refusals_left;
            return Result<std::string>(fail(cause));
        }
        return list_page({ { "9", 700, "second item" } });
    };
    quit_after_renders(3 * 14);
    ASSERT_TRUE(run(cfg).has_value());

    ASSERT_EQ(rows_after_pass.size(), 14u);
    ASSERT_TRUE(rows_after_pass[0][1].failure.has_value());
    const WatchFailure first = *rows_after_pass[0][1].failure;
    EXPECT_EQ(first.count, 1u);
    EXPECT_EQ(first.cause, "렌더 실패: " + cause);
    EXPECT_FALSE(first.since_text.empty());
    for (std::size_t pass = 0; pass < 14; ++pass) {
        const auto& rows = rows_after_pass[pass];
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_FALSE(rows[0].failure.has_value()) << "pass " << pass;
        EXPECT_FALSE(rows[2].failure.has_value()) << "pass " << pass;
        if (pass < 12) {
            ASSERT_TRUE(rows[1].failure.has_value()) << "pass " << pass;
            EXPECT_EQ(rows[1].failure->count, pass + 1);
            EXPECT_EQ(rows[1].failure->since_text, first.since_text);
        } else {
            EXPECT_FALSE(rows[1].failure.has_value()) << "pass " << pass;
        }
        EXPECT_EQ(notices_after_pass[pass], pass < 9 ? 0u : 1u) << "pass " << pass;
    }
    EXPECT_FALSE(snapshot().watch_rows[1].failure.has_value());

    ASSERT_EQ(notices(), 1);
    const auto notice = std::find_if(world.toasts.begin(), world.toasts.end(),
        [](const auto& toast) { return toast.first.title == "목록을 읽지 못하는 감시"; });
    EXPECT_EQ(notice->first.body,
        "w2 · 10회 연속 실패 (" + first.since_text + "부터)\n렌더 실패: " + cause);
    EXPECT_EQ(world.toasts.size(), 1u) << "no alert was shown: every first poll is silent";

    EXPECT_EQ(count(err, "[watcher] 렌더 실패(w2): " + cause + "\n"), 12u);
    EXPECT_EQ(count(err, "목록을 읽지 못함"), 1u) << err;
    EXPECT_EQ(count(err,
                  "[watcher] 목록을 읽지 못함(w2): 10회 연속 실패, " + first.since_text
                      + "부터 — 렌더 실패: " + cause + "\n"),
        1u)
        << err;
    EXPECT_EQ(count(out, "목록을 다시 읽음"), 1u) << out;
    EXPECT_EQ(count(out, "[watcher] 목록을 다시 읽음(w2): 12회 실패 후\n"), 1u) << out;
    EXPECT_EQ(out.find("[alert]"), std::string::npos) << out;
    const auto saved = test_support::saved_histories(records::history_path(cfg));
    ASSERT_TRUE(saved.contains("w2"));
    ASSERT_EQ(saved.at("w2").points.size(), 2u) << "a point per good poll, none per failed one";
    for (const auto& point : saved.at("w2").points)
        EXPECT_EQ(point.min_price, 700);
}

TEST_F(Loop, without_watches_it_waits_the_upper_bound_and_writes_no_history_until_it_stops)
{
    const fs::path cfg = home / "cfg.json";
    write_file(cfg, config_text(0, 4, 7));
    bool history_seen_while_running = false;
    world.after_sleep = [&] {
        history_seen_while_running |= fs::exists(records::history_path(cfg));
        if (world.slept_total >= 21s) {
            EXPECT_EQ(snapshot().status_text, "등록된 알림 없음 — '감시 추가'로 등록하세요");
            flags->quit = true;
        }
    };
    ASSERT_TRUE(run(cfg).has_value());
    EXPECT_EQ(world.slept_total, 21s) << "three cycles of seven seconds";
    EXPECT_TRUE(world.rendered_urls.empty());
    EXPECT_FALSE(history_seen_while_running);
    EXPECT_TRUE(fs::exists(records::history_path(cfg)));
}

TEST_F(Loop, a_restart_without_a_watch_drops_its_history_at_the_first_save)
{
    const fs::path cfg = home / "cfg.json";
    write_file(cfg, config_text(1));
    write_file(records::history_path(cfg),
        R"({"gone":{"points":[],"all_time_low":null,"sig":1,"drop_armed":true,"all_time_high":null,"jump_armed":true}})");
    quit_after_renders(1);
    ASSERT_TRUE(run(cfg).has_value());
    records::PriceHistories saved = test_support::saved_histories(records::history_path(cfg));
    EXPECT_FALSE(saved.contains("gone"));
    EXPECT_TRUE(saved.contains("w1"));
}

TEST_F(Loop, the_update_check_runs_an_hour_after_the_start_and_stores_the_release)
{
    const fs::path cfg = home / "cfg.json";
    write_file(cfg, config_text(1, 600, 600));
    world.offered_update = records::UpdateManifest { .version = "9.9.9" };
    std::vector<int> checks_at_render;
    world.during_render = [&] { checks_at_render.push_back(world.update_checks); };
    quit_after_renders(8);
    ASSERT_TRUE(run(cfg).has_value());
    // Cycles start every ten minutes: the seventh starts at 3600 s.
    EXPECT_EQ(checks_at_render, (std::vector<int> { 0, 0, 0, 0, 0, 0, 1, 1 }));
    ASSERT_TRUE(snapshot().update.has_value());
    EXPECT_EQ(snapshot().update->version, "9.9.9");
}

TEST_F(Loop, a_configuration_that_cannot_be_written_fails_before_the_status_is_touched)
{
    write_file(home / "file", "x");
    auto result = run(home / "file" / "cfg.json");
    EXPECT_ERROR_THAT(result, testing::Not(testing::IsEmpty()));
    EXPECT_EQ(snapshot().status_text, "");
    EXPECT_TRUE(world.rendered_urls.empty());
}

TEST_F(Loop, no_browser_ends_the_loop_with_the_not_found_error_in_the_status)
{
    world.renderer_missing = true;
    auto result = run(home / "cfg.json");
    ASSERT_ERROR(result, "Chrome/Edge를 찾지 못했습니다(헤드리스 렌더 불가)");
    SharedStatus s = snapshot();
    EXPECT_EQ(s.status_text,
        "렌더러(Edge/Chrome) 없음: Chrome/Edge를 찾지 못했습니다(헤드리스 렌더 불가)");
    EXPECT_FALSE(s.running);
    EXPECT_EQ(out.find("[watcher] 시작"), std::string::npos);
}

// A history file that cannot be read is moved to a name beside it that
// says so before the first save, never written over; the loop says once,
// in words, why and where it went, and the window's poll text tells it
// until the next poll's summary. The loop itself starts with new histories.
TEST_F(Loop, an_unreadable_history_file_is_kept_beside_it_before_the_first_save)
{
    struct Case {
        const char* name;
        std::string content; // empty: a FIFO
        std::string reason;
    } cases[] = {
        { "a point without its price", R"({"w1":{"points":[{"ts":1}],"sig":7}})",
            "필수 키 \"min_price\" 없음 (위치 \"/w1/points/0\")" },
        { "cut short by a full disk", R"({"w1":{"points":[{"ts":1,"min_pr)",
            "JSON 구문 오류(바이트 33): 문자열이 닫히지 않은 채 끝납니다" },
        { "a FIFO", "", "일반 파일이 아닙니다(FIFO)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        const fs::path cfg = dir / "cfg.json";
        const fs::path history = records::history_path(cfg);
        write_file(cfg, config_text(1));
        write_file(
            history.string() + ".unreadable-" + std::to_string(world.unix_base + 3), "older");
        if (c.content.empty())
            ASSERT_EQ(::mkfifo(history.c_str(), 0600), 0);
        else
            write_file(history, c.content);
        SharedStatus after_the_save;
        world.during_render = [&] {
            if (world.rendered_urls.size() == 2)
                after_the_save = snapshot();
        };
        quit_after_renders(2);
        ASSERT_OK(run_unless_blocked(cfg, history));

        // The first save came after one poll and its 3-second wait.
        const fs::path kept
            = history.string() + ".unreadable-" + std::to_string(world.unix_base + 3) + "-2";
        ASSERT_TRUE(fs::exists(fs::symlink_status(kept))) << err;
        if (c.content.empty())
            EXPECT_TRUE(fs::is_fifo(kept));
        else
            EXPECT_EQ(read_file(kept), c.content);
        EXPECT_EQ(
            read_file(history.string() + ".unreadable-" + std::to_string(world.unix_base + 3)),
            "older");
        EXPECT_EQ(test_support::saved_histories(history).at("w1").points.size(), 2u);

        const std::string notice = "가격 이력 파일을 읽을 수 없어 새 이력으로 시작합니다: "
            + c.reason + " — 원래 파일은 " + kept.string() + "에 보관했습니다";
        EXPECT_EQ(count(err, "[watcher] 가격 이력"), 1u) << err;
        EXPECT_NE(err.find("[watcher] " + notice + "\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("json.exception"), std::string::npos) << err;
        EXPECT_EQ(after_the_save.last_poll_text, notice);
        EXPECT_EQ(after_the_save.status_text, "알림 1개 감시 중");
        // The second poll's summary takes its place.
        EXPECT_NE(snapshot().last_poll_text.find(" · 매물 "), std::string::npos)
            << snapshot().last_poll_text;
        world = FakeWorld {};
        world.pages = { list_page({ { "1", 1000, "a" } }) };
        flags->quit = false;
    }
}

// A well-formed value nested deep under a key no record reads is skipped:
// the history it sits in is read, kept and added to.
TEST_F(Loop, a_deep_value_under_an_unknown_key_loses_no_history)
{
    const fs::path cfg = home / "cfg.json";
    write_file(cfg, config_text(1));
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    write_file(records::history_path(cfg),
        R"({"w1":{"points":[{"ts":1,"min_price":700}],"all_time_low":700,"x":)" + deep + "}}");
    quit_after_renders(1);
    ASSERT_OK(run(cfg));
    const records::PriceHistory h
        = test_support::saved_histories(records::history_path(cfg)).at("w1");
    ASSERT_EQ(h.points.size(), 2u);
    EXPECT_EQ(h.points[0], (records::PricePoint { 1, 700 }));
    EXPECT_EQ(h.all_time_low, 700);
    EXPECT_TRUE(entries_starting(home.path(), "cfg.json.history.json.unreadable").empty());
    EXPECT_EQ(err.find("가격 이력"), std::string::npos) << err;
}

// While no configuration has been read nothing is saved, so an unreadable
// history file is not touched at all: a later start may read it.
TEST_F(Loop, an_unreadable_history_file_stays_in_place_while_nothing_is_saved)
{
    const fs::path cfg = home / "cfg.json";
    fs::create_directories(cfg);
    write_file(records::history_path(cfg), "{damaged");
    quit_after_renders(2);
    ASSERT_OK(run(cfg));
    EXPECT_EQ(read_file(records::history_path(cfg)), "{damaged");
    EXPECT_TRUE(entries_starting(home.path(), "cfg.json.history.json.unreadable").empty());
}

// A lock file that cannot be locked for a reason other than another loop
// holding it stops the loop before it starts: nothing rendered, the status
// untouched, the history file as it was.
TEST_F(Loop, a_lock_file_that_cannot_be_locked_stops_the_loop)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string what;
    } cases[] = {
        { "a folder", [](const fs::path& p) { fs::create_directories(p); },
            "Is a directory (os error 21)" },
        { "a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
            "일반 파일이 아닙니다(FIFO)" },
        { "a symbolic link", [](const fs::path& p) { fs::create_symlink("elsewhere", p); },
            "일반 파일이 아닙니다(심볼릭 링크)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        const fs::path cfg = dir / "cfg.json";
        write_file(cfg, config_text(1));
        write_file(records::history_path(cfg), "{}");
        const fs::path lock = records::history_lock_path(records::history_path(cfg));
        c.make(lock);
        auto result = run_unless_blocked(cfg, lock);
        EXPECT_ERROR(
            result, "가격 이력 잠금 파일을 쓸 수 없습니다: " + lock.string() + ": " + c.what);
        EXPECT_TRUE(world.rendered_urls.empty());
        EXPECT_EQ(snapshot().status_text, "");
        EXPECT_EQ(read_file(records::history_path(cfg)), "{}");
        EXPECT_EQ(out.find("[watcher] 시작"), std::string::npos);
    }
}

// Before each save the loop looks at the lock file at the history file's
// path: once it is not the one the loop holds (the data folder moved away
// and another loop started on the same path, or the file removed), the
// loop says so once, in the status line too, and saves no more.
TEST_F(Loop, a_lock_file_no_longer_its_own_stops_the_saves)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& lock)> change;
    } cases[] = {
        { "the folder moved away and another loop's lock in its place",
            [](const fs::path& lock) {
                fs::rename(lock.parent_path(), lock.parent_path().string() + "-moved");
                fs::create_directory(lock.parent_path());
                write_file(lock, "");
            } },
        { "the lock file removed", [](const fs::path& lock) { fs::remove(lock); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        const fs::path cfg = dir / "data" / "cfg.json";
        write_file(cfg, config_text(1));
        const fs::path history = records::history_path(cfg);
        const fs::path lock = records::history_lock_path(history);
        SharedStatus during_third;
        auto at_path = [&] { return fs::exists(history) ? read_file(history) : "(none)"; };
        std::string after_change;
        world.during_render = [&] {
            if (world.rendered_urls.size() == 2) {
                c.change(lock);
                after_change = at_path();
            }
            if (world.rendered_urls.size() == 3)
                during_third = snapshot();
        };
        quit_after_renders(3);
        ASSERT_OK(run(cfg));

        const std::string notice = "가격 이력 잠금 파일이 바뀌어 이력 저장을 멈춥니다(폴더가 "
                                   "옮겨졌거나 다른 감시가 같은 이력 파일을 씁니다): "
            + lock.string();
        EXPECT_EQ(count(err, "[watcher] " + notice + "\n"), 1u) << err;
        EXPECT_EQ(during_third.status_text, "알림 1개 감시 중 · " + notice);
        // Nothing was written at the path after the change.
        EXPECT_EQ(at_path(), after_change);
        world = FakeWorld {};
        world.pages = { list_page({ { "1", 1000, "a" } }) };
        flags->quit = false;
    }
}

// A FIFO in place of the configuration fails every load at once with the
// load failure line; the loop runs on the sample and still stops on quit.
TEST_F(Loop, a_fifo_in_place_of_the_configuration_fails_each_load_at_once)
{
    const fs::path cfg = home / "cfg.json";
    ASSERT_EQ(::mkfifo(cfg.c_str(), 0600), 0);
    quit_after_renders(2);
    ASSERT_OK(run_unless_blocked(cfg, cfg));
    EXPECT_EQ(count(err, "[watcher] 설정 읽기/파싱 실패 — 이전 설정 유지\n"), 2u) << err;
    EXPECT_TRUE(fs::is_fifo(cfg));
    EXPECT_EQ(world.rendered_urls.size(), 2u);
    EXPECT_EQ(snapshot().status_text, "중지됨");
}

// The user's old watches are never hidden: while the legacy folder keeps a
// cfg.json the migration could not carry over, no sample is written in the
// data folder. The file is named on standard error, and the loop runs on
// the sample in memory until a later start carries it over.
TEST_F(Loop, a_legacy_configuration_left_behind_is_not_hidden_by_the_sample)
{
    const fs::path legacy = home / "Documents" / "시세등대";
    write_file(legacy / "cfg.json", "");
    fs::resize_file(legacy / "cfg.json", 64 * 1024 * 1024 + 1);
    quit_after_renders(1);
    ASSERT_OK(run(std::nullopt));
    EXPECT_FALSE(fs::exists(home / "config/fennlow/cfg.json"));
    EXPECT_EQ(out.find("설정 파일 생성"), std::string::npos) << out;
    EXPECT_EQ(count(err,
                  "[watcher] 이전 데이터 폴더의 파일을 옮기지 못해 그대로 둡니다: "
                      + (legacy / "cfg.json").string()
                      + " (읽을 수 없습니다: 파일이 너무 큽니다(최대 64 MiB))\n"),
        1u)
        << err;
    EXPECT_EQ(count(err, "이전 데이터 폴더"), 1u) << err;
    EXPECT_NE(err.find("[watcher] 설정 읽기/파싱 실패"), std::string::npos);
    EXPECT_EQ(fs::file_size(legacy / "cfg.json"), 64u * 1024 * 1024 + 1);
}

// The guard is the data folder's alone: a path of the user's own gets the
// sample configuration written and loaded as always, while the legacy
// cfg.json still waits for the data folder.
TEST_F(Loop, a_legacy_configuration_left_behind_does_not_hold_back_a_path_of_ones_own)
{
    const fs::path legacy = home / "Documents" / "시세등대";
    write_file(legacy / "cfg.json", "");
    fs::resize_file(legacy / "cfg.json", 64 * 1024 * 1024 + 1);
    const fs::path mine = home / "other" / "new.json";
    quit_after_renders(1);
    ASSERT_OK(run(mine));
    EXPECT_EQ(read_file(mine), records::sample_config().serialize());
    EXPECT_EQ(count(out, "[watcher] 설정 파일 생성: " + mine.string() + " "), 1u) << out;
    EXPECT_EQ(count(out, "[watcher] 설정 로드: 감시 1개\n"), 1u) << out;
    EXPECT_EQ(err.find("설정 읽기/파싱 실패"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(home / "config/fennlow/cfg.json"));
    EXPECT_EQ(count(err, "[watcher] 이전 데이터 폴더의 파일을 옮기지 못해 그대로 둡니다: "), 1u)
        << err;
}

// What the desktop start said of the migration before it started the loop
// is not said again by the loop's own migration.
TEST_F(Loop, migration_lines_already_said_are_not_said_again)
{
    const fs::path legacy = home / "Documents" / "시세등대";
    write_file(legacy / "cfg.json", "");
    fs::resize_file(legacy / "cfg.json", 64 * 1024 * 1024 + 1);
    world.legacy_lines_said = { "이전 데이터 폴더의 파일을 옮기지 못해 그대로 둡니다: "
        + (legacy / "cfg.json").string() + " (읽을 수 없습니다: 파일이 너무 큽니다(최대 64 MiB))" };
    quit_after_renders(1);
    ASSERT_OK(run(std::nullopt));
    EXPECT_EQ(err.find("이전 데이터 폴더"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(home / "config/fennlow/cfg.json"));
}

} // namespace quorvel::runtime
