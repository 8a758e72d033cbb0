#pragma once
// The headless browser engine: finds an installed Chrome, Chromium or Edge,
// renders pages in it over the DevTools protocol, keeps one browser running
// between renders, and removes every browser process and temporary profile
// folder it created.

#include "core/rendered_page.hpp"
#include "core/result.hpp"
#include "fetch/render_stopped.hpp"
#include "platform/browser_paths.hpp"
#include "platform/file_lock.hpp"
#include "platform/processes.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::fetch {

/// The message of the construction error (of kind ErrorKind::NotFound)
/// when no browser is installed.
inline constexpr std::string_view kNoBrowserMessage
    = "Chrome/Edge를 찾지 못했습니다(헤드리스 렌더 불가)";

/// Numbers the browser starts of all engines of this process, so that each
/// start has a profile folder of its own.
extern std::atomic<std::uint32_t> profile_seq;

/// A new profile folder path for one browser start: the temporary folder
/// (platform::temporary_folder) joined with "qv_headless_{pid}_g{n}", n
/// taken from profile_seq.

std::filesystem::path next_profile_dir();

/// The browser's own temporary folder inside a profile folder, given to it
/// as TMPDIR: what it leaves there (its singleton socket folder) goes with
/// the profile folder when the browser is killed.
std::filesystem::path browser_temp_dir(const std::filesystem::path& profile_dir);

/// The file in a profile folder whose lock marks the folder as owned: the
/// process that made the folder holds it for the folder's whole life.
inline constexpr std::string_view kProfileLockName = "qv_owner.lock";

/// Makes the private profile folder, the browser's temporary folder in it,
/// the preferences that refuse downloads and keep any download inside the
/// folder (browser_download_dir), and the owner lock file, and returns the
/// lock on it: the sweep of every
/// other process leaves the folder alone while the lock is held, and the
/// kernel frees it when this process ends, however it ends. The lock is not
/// inherited by the browser.
Result<platform::FileLock> create_profile_folder(const std::filesystem::path& profile_dir);

/// The hosts of the browser's own background services (component updates
/// and their download servers, optimization hints), which Chromium asks for
/// on every start whatever page it renders, --disable-background-networking
/// and --disable-component-update notwithstanding. No page needs them.
inline constexpr std::string_view kBackgroundServiceHosts[] = {
    "update.googleapis.com",
    "clients2.google.com",
    "optimizationguide-pa.googleapis.com",
    "*.gvt1.com",
};

/// The arguments that every browser start carries, the live session's and
/// the one-shot render's alike: headless without a GPU, no extensions, no
/// first-run pages, no images, no sound, a fixed window size, and the
/// browser talking to nobody but the page (no background networking or
/// sync, its component updater off, and the names of
/// kBackgroundServiceHosts never looked up: they are mapped to a name that
/// does not resolve, while every other name resolves as the system resolves
/// it). Run as root, the sandbox is off, which Chromium requires there.
std::vector<std::string> headless_browser_args();

/// The folder inside a profile folder that the browser's downloads go to,
/// should it ever save one: nothing it saves lands in the user's folders.
std::filesystem::path browser_download_dir(const std::filesystem::path& profile_dir);

/// The child options of a browser start with `profile_dir`.
platform::SpawnOptions browser_spawn_options(const std::filesystem::path& profile_dir);

/// The executable name of a browser: the file name of its path, or
/// "chrome" when that is empty or not valid UTF-8.
std::string browser_exe_name(const std::filesystem::path& browser_path);

/// Ends a browser together with every process of its process group, then
/// reaps it.
void kill_tree(platform::ChildProcess& browser) noexcept;

/// Ends the processes named `exe_name` whose command line mentions the last
/// component of `profile_dir`. Does nothing unless both names consist only of
/// ASCII letters, digits, '.', '_' and '-'.
void kill_by_cmdline(const std::filesystem::path& profile_dir, std::string_view exe_name) noexcept;

/// Removes the profile folders that processes of other ids left in the
/// temporary folder, ending their browsers (any browser of `table`) first.
/// Only folders whose owner lock this call can take are removed: the folder
/// of any live instance, whatever its executable's path, is left alone. A
/// folder without a lock file (left by an earlier version) is removed only
/// when no process of the id in its name exists. A lock file that cannot be
/// opened or locked for any other reason keeps its folder. Every failure is
/// ignored.
void sweep_stale_profiles(const platform::BrowserPathTable& table) noexcept;

/// How long the engine waits on a browser beyond a page's own wait. The
/// program always runs with these values; tests whose subject is not the
/// length of a wait give shorter ones.
struct BrowserDeadlines {
    /// For a launched browser to write its DevTools port.
    std::chrono::milliseconds port_wait { 12'000 };
    /// For the fallback's --dump-dom run: the page wait (wait_ms, 8 s) and
    /// 12 s more.
    std::chrono::milliseconds dump_dom_wait { 8'000 + 12'000 };
    /// For the port file of a launched browser that was seen ended, before
    /// the launch counts as an early end.
    std::chrono::milliseconds ended_wait { 3'000 };
};

struct EdgeSession;

/// A browser that an engine starts is killed when the thread that started it
/// ends, so that it never outlives the program. Each engine is therefore
/// created, rendered with and dropped on one thread (the watch loop's, an
/// option load's, the check command's). A session whose browser was ended
/// that way fails its next render, which launches a new one.
class EdgeEngine {
public:
    /// Sweeps stale profile folders, then picks the first installed browser
    /// of `table`, or fails with ErrorKind::NotFound. Starts no browser.
    static Result<EdgeEngine> create(
        const platform::BrowserPathTable& table = platform::browser_install_paths(),
        BrowserDeadlines deadlines = {});

    EdgeEngine(EdgeEngine&&) noexcept;
    EdgeEngine& operator=(EdgeEngine&&) noexcept;
    /// Tears the browser session down, if any.
    ~EdgeEngine();

    /// The HTML of `url` after its scripts have run, with the address it
    /// finally came from: up to two attempts in the kept browser session,
    /// then a one-shot --dump-dom run. A failure of the page
    /// (is_page_failure: the browser answered with a navigation error or an
    /// error status) is final at once: the session stays, and neither a new
    /// browser nor the fallback is started for it. Only failures of the
    /// browser itself are tried again.
    Result<RenderedPage> render_page(std::string_view url);

    const std::filesystem::path& browser_path() const { return browser_path_; }
    std::uint32_t wait_ms() const { return wait_ms_; }
    const BrowserDeadlines& deadlines() const { return deadlines_; }

    /// Gives the engine a stop signal: once it reads true, a render in
    /// progress gives up within about a second (its waits look at it in
    /// short slices), its browser is ended as after a failed attempt, and it
    /// returns kStoppedMessage.
    void set_stop_signal(std::shared_ptr<const std::atomic<bool>> stop) { stop_ = std::move(stop); }
    bool stop_requested() const { return stop_ && stop_->load(); }
    static constexpr std::string_view kStoppedMessage = kRenderStoppedMessage;

private:
    struct SessionSlot;
    EdgeEngine(std::filesystem::path browser_path, BrowserDeadlines deadlines);
    friend struct EdgeEngineTestAccess;

    std::filesystem::path browser_path_;
    std::unique_ptr<SessionSlot> session_;
    std::uint32_t wait_ms_ = 8000;
    BrowserDeadlines deadlines_;
    std::shared_ptr<const std::atomic<bool>> stop_;
};

/// The fallback render: one --dump-dom run of the engine's browser with a
/// profile folder of its own, cleaned up before it returns. The final
/// address is the one the browser's network log names for the main
/// document (the URL asked for when the log names none). Errors:
/// "실행 실패: {}", "빈 DOM(폴백)", and "페이지 열기 실패: {}" when the
/// browser's network log shows that the page could not be opened (a network
/// error, or an HTTP status of 400 or more for the main document).
Result<RenderedPage> render_dump_dom(const EdgeEngine& engine, std::string_view url);

} // namespace quorvel::fetch
