#include "runtime/watch_loop.hpp"

#include "core/console.hpp"
#include "platform/file_lock.hpp"
#include "platform/user_file.hpp"
#include "records/data_dir.hpp"
#include "records/price_history.hpp"
#include "records/sample_config.hpp"
#include "runtime/config_text.hpp"
#include "runtime/poll.hpp"
#include "runtime/status_rows.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace quorvel::runtime {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

WaitBounds wait_bounds(std::uint64_t poll_min_secs, std::uint64_t poll_max_secs)
{
    std::uint64_t low = std::max<std::uint64_t>(poll_min_secs, 3);
    return WaitBounds { low, std::max(poll_max_secs, low) };
}

// Whole seconds as milliseconds, saturating: a wait of more than 292
// million years is as good as forever.
static std::chrono::milliseconds seconds_to_ms(std::uint64_t seconds)
{
    constexpr std::uint64_t most = static_cast<std::uint64_t>(INT64_MAX) / 1000;
    if (seconds > most)
        return std::chrono::milliseconds(INT64_MAX);
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds) * 1000);
}

void interruptible_sleep(std::chrono::milliseconds duration, ControlFlags& flags,
    const std::function<void(std::chrono::milliseconds)>& sleep)
{
    while (duration > 0ms) {
        if (flags.quit.load())
            return;
        if (flags.check_now.exchange(false))
            return;
        auto slice = std::min(duration, kSleepSlice);
        sleep(slice);
        duration -= slice;
    }
}

void save_price_history(const WatchStates& states, const fs::path& history_path)
{
    records::PriceHistories histories;
    for (const auto& [id, state] : states)
        histories.emplace(id, state.history);
    records::write_price_history_file(history_path, histories);
}

namespace {

// Whether two paths name the same place, neither of which need exist: both
// made absolute, with the links of their existing parts resolved.
bool same_path(const fs::path& a, const fs::path& b)
{
    std::error_code ec_a, ec_b;
    const fs::path full_a = fs::weakly_canonical(fs::absolute(a, ec_a), ec_a);
    const fs::path full_b = fs::weakly_canonical(fs::absolute(b, ec_b), ec_b);
    if (ec_a || ec_b)
        return a.lexically_normal() == b.lexically_normal();
    return full_a == full_b;
}

// The loop's own data between cycles.
class WatchLoop {
public:
    WatchLoop(fs::path config_path, const SharedStatusHandle& status,
        const ControlFlagsHandle& flags, const LoopServices& services, bool hold_sample)
        : config_path_(std::move(config_path))
        , history_path_(records::history_path(config_path_))
        , history_lock_path_(records::history_lock_path(history_path_))
        , status_(status)
        , flags_(flags)
        , services_(services)
        , hold_sample_(hold_sample)
    { }

    Result<void> run();

private:
    // A poisoned status takes no more writes; the window shows it as empty
    // and the loop goes on watching and alerting without it.
    void with_status(auto&& write) { (void)status_->with_locked(write); }
    void load();
    void cycle();
    void pass(const records::WatcherConfig& config, WaitBounds bounds);
    void count_poll(const records::Watch& watch, const PollOutcome& outcome,
        const records::WatcherConfig& config);
    Result<void> write_first_config();
    Result<void> lock_history();
    bool may_save();
    void stop_saving(std::string notice);
    void read_stored_histories();
    bool set_aside_unreadable_history();
    // Histories are written only once a configuration was read: until then
    // the file keeps what it holds. They are written only under this loop's
    // lock of the history file. A file that could not be read is never
    // written over: it is moved aside first, and while that fails nothing
    // is saved.
    void save()
    {
        if (!loaded_)
            return;
        if (!may_save())
            return;
        if (unreadable_history_ && !set_aside_unreadable_history())
            return;
        save_price_history(states_, history_path_);
    }

    fs::path config_path_;
    fs::path history_path_;
    fs::path history_lock_path_;
    const SharedStatusHandle& status_;
    const ControlFlagsHandle& flags_;
    const LoopServices& services_;

    std::unique_ptr<PageRenderer> renderer_;
    std::optional<records::WatcherConfig> loaded_;
    WatchStates states_;
    StoredHistories stored_histories_;
    // Each failing watch's failed polls since its last good one.
    FailureStreaks failure_streaks_;
    std::chrono::steady_clock::time_point last_update_check_;
    bool previous_pause_ = false;
    // The path is the data folder's cfg.json, and the legacy folder kept a
    // cfg.json the migration could not carry over there.
    bool hold_sample_ = false;
    // Why the history file could not be read at the start, until it has
    // been moved out of the way of the first save.
    std::optional<std::string> unreadable_history_;
    bool set_aside_failure_said_ = false;
    // The lock of the history file. None while its folder cannot take the
    // lock file: each save tries again, and saves only once it holds it.
    platform::FileLock history_lock_;
    // Set for good once the lock file at the path is no longer this loop's.
    bool saving_stopped_ = false;
    // Added to every status text while no history can be saved, so the
    // window's status line tells it too.
    std::string history_notice_;
};

Result<void> WatchLoop::write_first_config()
{
    std::error_code ec;
    auto metadata = fs::status(config_path_, ec);
    if (!ec && fs::exists(metadata))
        return {};
    // The user's old watches wait in the legacy folder: a sample written in
    // the data folder now would hide them for good, since the migration
    // stops where a cfg.json exists. The loop runs on the sample in memory
    // until they arrive. A path of the user's own is no place the migration
    // writes to: it gets the sample as always.
    if (hold_sample_)
        return {};
    if (config_path_.has_parent_path()) {
        std::error_code ignored;
        fs::create_directories(config_path_.parent_path(), ignored);
    }
    TRY_VOID(platform::replace_user_file(config_path_, records::sample_config().serialize()));
    print_out_line(fmt::format(
        "[watcher] 설정 파일 생성: {} — 편집·저장하면 자동 반영됩니다.", config_path_.string()));
    return {};
}

// One loop per history file: a second one would overwrite the first's points
// at every save. A lock file that is there but cannot be locked (a folder or
// a FIFO in its place, a file of another user) stops the loop too: running
// without the lock would let two loops erase each other's histories. Where
// no lock file can be made (a folder this user may not write), no history
// file can be written either: the loop watches without saving, says so
// once, and each save tries the lock again.
Result<void> WatchLoop::lock_history()
{
    auto lock = platform::FileLock::try_lock(history_lock_path_, platform::LockOpen::CreateOrOpen);
    if (lock) {
        history_lock_ = std::move(*lock);
        return {};
    }
    if (lock.error().kind() == ErrorKind::LockHeld)
        return fail_fmt(fmt::runtime(status_texts::kAlreadyWatched), config_path_.string());
    if (lock.error().kind() == ErrorKind::NotCreated) {
        history_notice_ = fmt::format(fmt::runtime(status_texts::kHistoryNotWritable),
            history_lock_path_.string(), lock.error().message());
        print_err_line("[watcher] " + history_notice_);
        return {};
    }
    return fail_fmt(fmt::runtime(status_texts::kHistoryLockUnusable), history_lock_path_.string(),
        lock.error().message());
}

// Whether this save may write the history file: only while the lock file at
// its path is the one this loop holds. A folder moved away (and a new loop
// started on the same path) or a lock file replaced would otherwise let two
// loops write one file.
bool WatchLoop::may_save()
{
    if (saving_stopped_)
        return false;
    if (history_lock_.holds()) {
        if (history_lock_.is_at(history_lock_path_))
            return true;
        stop_saving(fmt::format(
            fmt::runtime(status_texts::kHistoryLockReplaced), history_lock_path_.string()));
        return false;
    }
    // The folder could not take the lock file so far: try again.
    auto lock = platform::FileLock::try_lock(history_lock_path_, platform::LockOpen::CreateOrOpen);
    if (lock) {
        history_lock_ = std::move(*lock);
        history_notice_.clear();
        return true;
    }
    if (lock.error().kind() != ErrorKind::NotCreated)
        stop_saving(fmt::format(
            fmt::runtime(status_texts::kHistoryLockReplaced), history_lock_path_.string()));
    return false;
}

void WatchLoop::stop_saving(std::string notice)
{
    saving_stopped_ = true;
    history_notice_ = std::move(notice);
    print_err_line("[watcher] " + history_notice_);
}

void WatchLoop::read_stored_histories()
{
    auto stored = records::load_price_history_file(history_path_);
    if (stored) {
        stored_histories_ = std::move(*stored);
        return;
    }
    // The loop starts with no stored histories, as from a missing file; the
    // file itself is kept for the user (set_aside_unreadable_history).
    stored_histories_.clear();
    unreadable_history_ = stored.error().message();
}

// Moves the history file that could not be read to a name of its own beside
// it, says once where it went and why, and reports whether the save may now
// write the file.
bool WatchLoop::set_aside_unreadable_history()
{
    auto kept = records::set_aside_unreadable_history(history_path_, services_.unix_now());
    if (!kept) {
        if (!set_aside_failure_said_) {
            set_aside_failure_said_ = true;
            history_notice_ = fmt::format(fmt::runtime(status_texts::kHistoryNotSaved),
                history_path_.string(), kept.error().message());
            print_err_line("[watcher] " + history_notice_);
        }
        return false;
    }
    // Nothing there any more (removed by the user meanwhile): nothing to keep.
    // Said once; the window shows it as the poll text until the next poll's
    // summary replaces it.
    if (*kept) {
        std::string notice = fmt::format(
            fmt::runtime(status_texts::kHistoryKeptAside), *unreadable_history_, (*kept)->string());
        print_err_line("[watcher] " + notice);
        with_status([&](SharedStatus& s) { s.last_poll_text = std::move(notice); });
    }
    history_notice_.clear();
    unreadable_history_.reset();
    return true;
}

Result<void> WatchLoop::run()
{
    TRY_VOID(write_first_config());
    TRY_VOID(lock_history());

    with_status([&](SharedStatus& s) {
        s.config_path_text = config_path_.string();
        s.running = true;
        s.status_text = std::string(status_texts::kLookingForBrowser);
    });

    // The renderer sees the quit flag, so a render in progress ends soon
    // after a quit instead of running to its own time limits.
    auto renderer
        = services_.make_renderer(std::shared_ptr<const std::atomic<bool>>(flags_, &flags_->quit));
    if (!renderer) {
        with_status([&](SharedStatus& s) {
            s.running = false;
            s.status_text
                = fmt::format(fmt::runtime(status_texts::kNoBrowser), renderer.error().message());
        });
        return std::unexpected<Error>(std::move(renderer).error());
    }
    renderer_ = std::move(*renderer);

    read_stored_histories();
    last_update_check_ = services_.monotonic_now();
    print_out_line(fmt::format(
        "[watcher] 시작 — 설정: {} (폴링·렌더 Edge/Chrome 헤드리스)", config_path_.string()));

    while (!flags_->quit.load())
        cycle();

    save();
    with_status([&](SharedStatus& s) {
        s.running = false;
        s.status_text = std::string(status_texts::kStopped);
    });
    renderer_.reset();
    return {};
}

void WatchLoop::load()
{
    auto config = load_config_file(config_path_);
    if (!config) {
        print_err_line("[watcher] 설정 읽기/파싱 실패 — 이전 설정 유지");
        return;
    }
    reconcile_states(states_, stored_histories_, config->watches);
    keep_streaks_of(failure_streaks_, config->watches);
    print_out_line(fmt::format("[watcher] 설정 로드: 감시 {}개", config->watches.size()));
    if (auto repeated = duplicate_watch_ids(config->watches); !repeated.empty())
        print_err_line(duplicate_ids_line(repeated));
    auto rows = build_watch_rows(config->watches);
    mark_failed_rows(rows, failure_streaks_);
    with_status([&](SharedStatus& s) {
        s.watch_rows = std::move(rows);
        s.font_size = config->font_size;
        s.sound = config->sound;
    });
    loaded_ = std::move(*config);
}

void WatchLoop::cycle()
{
    if (services_.monotonic_now() - last_update_check_ >= std::chrono::seconds(3600)) {
        last_update_check_ = services_.monotonic_now();
        if (auto release = services_.check_update())
            with_status([&](SharedStatus& s) { s.update = std::move(*release); });
    }

    if (!loaded_ || flags_->config_changed.exchange(false))
        load();

    const records::WatcherConfig config = loaded_ ? *loaded_ : records::sample_config();
    const WaitBounds bounds = wait_bounds(config.poll_min_secs, config.poll_max_secs);

    const bool paused = flags_->paused.load();
    if (!paused && previous_pause_) {
        for (auto& [id, state] : states_)
            reset_watch_state(state);
        with_status([&](SharedStatus& s) { s.recent_alerts.clear(); });
    }

    with_status([&](SharedStatus& s) {
        s.running = !paused;
        if (paused)
            s.status_text = std::string(status_texts::kPaused);
        else if (config.watches.empty())
            s.status_text = std::string(status_texts::kNoWatches);
        else
            s.status_text
                = fmt::format(fmt::runtime(status_texts::kWatching), config.watches.size());
        if (!history_notice_.empty())
            s.status_text += " · " + history_notice_;
    });

    if (paused)
        interruptible_sleep(300ms, *flags_, services_.sleep);
    else if (config.watches.empty())
        interruptible_sleep(seconds_to_ms(bounds.high), *flags_, services_.sleep);
    else
        pass(config, bounds);

    previous_pause_ = paused;
}

void WatchLoop::pass(const records::WatcherConfig& config, WaitBounds bounds)
{
    PollContext context { config, states_, stored_histories_, *renderer_, status_, *flags_,
        services_ };
    for (const records::Watch& watch : config.watches) {
        if (flags_->quit.load())
            break;
        count_poll(watch, poll_watch(watch, context), config);
        interruptible_sleep(seconds_to_ms(services_.random_between(bounds.low, bounds.high)),
            *flags_, services_.sleep);
    }
    save();
}

// A failing watch's row shows since when and why until a poll reads its
// list again. After kFailuresBeforeNotice failures in a row one line and one
// notification say so (outside the watch's quiet hours), and one line when
// it reads its list again; nothing else of the watch changes.
void WatchLoop::count_poll(
    const records::Watch& watch, const PollOutcome& outcome, const records::WatcherConfig& config)
{
    if (outcome.kind == PollOutcome::Kind::Skipped)
        return;
    const LocalTime local = services_.local_now();
    const CountedOutcome counted = count_outcome(
        failure_streaks_, watch, outcome, local.text, in_quiet_hours(config.policy, local.hour));
    with_status([&](SharedStatus& s) { mark_failed_rows(s.watch_rows, failure_streaks_); });
    switch (counted.change) {
    case StreakChange::None:
        break;
    case StreakChange::Announce:
        print_err_line(blind_watch_line(watch, counted.failure));
        services_.show_toast(blind_watch_toast(watch, counted.failure), config.sound);
        break;
    case StreakChange::SeesAgain:
        print_out_line(sees_again_line(watch, counted.failure));
        break;
    }
}

} // namespace

Result<void> run_watch_loop(std::optional<fs::path> config_path, const SharedStatusHandle& status,
    const ControlFlagsHandle& flags, const LoopServices& services)
{
    const records::LegacyMigration migration = records::migrate_legacy_data_dir();
    for (const auto& left : migration.left) {
        std::string line = records::legacy_file_left_line(left);
        if (std::find(services.legacy_lines_said.begin(), services.legacy_lines_said.end(), line)
            == services.legacy_lines_said.end())
            print_err_line("[watcher] " + line);
    }
    const fs::path data_config = records::config_path();
    const bool is_data_config = !config_path || same_path(*config_path, data_config);
    fs::path path = config_path ? std::move(*config_path) : data_config;
    services.register_app_identity();
    WatchLoop loop(
        std::move(path), status, flags, services, migration.config_left && is_data_config);
    return loop.run();
}

} // namespace quorvel::runtime
