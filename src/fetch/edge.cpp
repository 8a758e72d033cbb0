#include "fetch/edge.hpp"

#include "core/text.hpp"
#include "fetch/edge_session.hpp"
#include "fetch/page_failure.hpp"
#include "platform/folders.hpp"
#include "platform/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::fetch {

namespace fs = std::filesystem;

std::atomic<std::uint32_t> profile_seq { 0 };

static constexpr std::string_view kProfilePrefix = "qv_headless_";

static bool is_installed(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

fs::path next_profile_dir()
{
    std::uint32_t number = profile_seq.fetch_add(1);
    return platform::temporary_folder() / fmt::format("{}{}_g{}", kProfilePrefix, getpid(), number);
}

fs::path browser_temp_dir(const fs::path& profile_dir)
{
    return profile_dir / "tmp";
}

std::vector<std::string> headless_browser_args()
{
    std::vector<std::string> args { "--headless=new", "--disable-gpu" };
    // Chromium refuses to run as root with its sandbox; a normal user keeps
    // the sandbox while pages from the internet are rendered.
    if (platform::running_as_root())
        args.push_back("--no-sandbox");
    std::string rules;
    for (std::string_view host : kBackgroundServiceHosts)
        rules += fmt::format("{}MAP {} ~NOTFOUND", rules.empty() ? "" : ", ", host);
    args.insert(args.end(),
        { "--disable-extensions", "--no-first-run", "--no-default-browser-check",
            "--blink-settings=imagesEnabled=false", "--mute-audio",
            "--disable-background-networking", "--disable-sync", "--disable-component-update",
            "--host-resolver-rules=" + rules, "--window-size=1280,1024" });
    return args;
}

fs::path browser_download_dir(const fs::path& profile_dir)
{
    return profile_dir / "downloads";
}

// A list page never comes as a file to save: downloads are refused
// (restriction 3 blocks every download), and the download folder, were one
// saved anyway, lies in the profile folder, which goes with the browser. So
// a server, a proxy or a portal that answers with an attachment never puts
// a file of its naming into the user's Downloads folder.
static int write_profile_preferences(const fs::path& profile_dir)
{
    nlohmann::json prefs = nlohmann::json::object();
    prefs["download"]["default_directory"] = browser_download_dir(profile_dir).string();
    prefs["download"]["prompt_for_download"] = false;
    prefs["download_restrictions"] = 3;
    const std::string text = prefs.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const fs::path dir = profile_dir / "Default";
    if (mkdir(dir.c_str(), 0700) != 0)
        return errno;
    auto fd = platform::open_fd((dir / "Preferences").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!fd)
        return fd.error().sys_errno();
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t n = write(fd->get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return fd->close();
}

Result<platform::FileLock> create_profile_folder(const fs::path& profile_dir)
{
    TRY_VOID(platform::create_private_folder(profile_dir));
    // The lock comes first: until it is held, only the process id in the
    // folder's name (alive: this process) keeps other sweeps away.
    auto lock = platform::FileLock::try_lock(
        profile_dir / std::string(kProfileLockName), platform::LockOpen::CreateNew);
    int e = 0;
    if (!lock)
        e = lock.error().sys_errno();
    else if (mkdir(browser_temp_dir(profile_dir).c_str(), 0700) != 0)
        e = errno;
    else
        e = write_profile_preferences(profile_dir);
    if (e != 0) {
        std::error_code ignored;
        fs::remove_all(profile_dir, ignored);
        return fail(std::strerror(e));
    }
    return std::move(*lock);
}

platform::SpawnOptions browser_spawn_options(const fs::path& profile_dir)
{
    platform::SpawnOptions options;
    options.nice = platform::kBelowNormalNice;
    // The browser writes only into its profile folder: its crash database
    // (which Chromium keeps under its configuration home, whatever the
    // user-data-dir) and the caches that would go into the user's home.
    // XDG_CONFIG_HOME stays: the browser reads the desktop's proxy settings
    // through it.
    options.environment.push_back("TMPDIR=" + browser_temp_dir(profile_dir).string());
    options.environment.push_back("CHROME_CONFIG_HOME=" + (profile_dir / "config").string());
    options.environment.push_back("XDG_CACHE_HOME=" + (profile_dir / "cache").string());
    // Ended with the rendering thread, and so with the program, even by
    // SIGKILL: every engine starts its browsers on the thread that renders
    // with it, and that thread drops the engine (and its browser) before it
    // ends. A browser whose thread ended anyway is a dead session, which
    // the next render replaces.
    options.ends_with_starter = true;
    return options;
}

std::string browser_exe_name(const fs::path& browser_path)
{
    std::string name = browser_path.filename().string();
    if (name.empty() || !is_valid_utf8(name))
        return std::string(platform::kFallbackBrowserExeName);
    return name;
}

void kill_tree(platform::ChildProcess& browser) noexcept
{
    browser.kill_group();
    browser.wait();
}

// The process id in a profile folder name "qv_headless_{pid}_g{n}"; 0 when
// the name does not carry one.
static pid_t folder_process_id(std::string_view name)
{
    name.remove_prefix(kProfilePrefix.size());
    std::size_t end = name.find('_');
    if (end == 0 || end == std::string_view::npos || end > 9)
        return 0;
    pid_t pid = 0;
    for (char c : name.substr(0, end)) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// A folder of another process that the sweep may remove, with the owner
// lock it took (none for a folder without a lock file). The lock is held
// until the folder is gone.
struct StaleProfile {
    fs::path path;
    platform::FileLock lock;
};

// Whether the sweep may remove the profile folder `name` of the temporary
// folder `temp`: yes only when the owner can be shown gone. In doubt the
// folder stays; the sweep of a later start looks again.
static std::optional<platform::FileLock> stale_profile_lock(
    const fs::path& temp, std::string_view name)
{
    const fs::path dir = temp / std::string(name);
    struct stat st { };
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    auto lock = platform::FileLock::try_lock(
        dir / std::string(kProfileLockName), platform::LockOpen::ExistingOnly);
    if (lock)
        return std::move(*lock); // the owner ended: the kernel freed its lock
    if (lock.error().kind() == ErrorKind::LockHeld || lock.error().sys_errno() != ENOENT)
        return std::nullopt; // a live owner, or a lock file we cannot judge
    // No lock file: a folder left by an earlier version, or one whose owner
    // is between making the folder and locking its file. Its owner is gone
    // only when no process of the id in its name exists. A name without an
    // id was never made by this program.
    pid_t pid = folder_process_id(name);
    if (pid != 0 && platform::process_exists(pid))
        return std::nullopt;
    return platform::FileLock();
}

static void sweep_profiles_of_others(const platform::BrowserPathTable& table)
{
    std::vector<std::string> exe_names;
    for (const auto& install : table) {
        std::string name = browser_exe_name(install.path);
        if (std::find(exe_names.begin(), exe_names.end(), name) == exe_names.end())
            exe_names.push_back(name);
    }
    const std::string own_prefix = fmt::format("{}{}_", kProfilePrefix, getpid());
    const fs::path temp = platform::temporary_folder();
    DIR* dir = opendir(temp.c_str());
    if (!dir)
        return;
    std::vector<std::string> candidates;
    // An entry that cannot be read is skipped; the listing goes on.
    while (dirent* entry = readdir(dir)) {
        std::string_view name(entry->d_name);
        if (is_valid_utf8(name) && name.starts_with(kProfilePrefix)
            && !name.starts_with(own_prefix))
            candidates.emplace_back(name);
    }
    closedir(dir);
    std::vector<StaleProfile> stale;
    for (const auto& name : candidates) {
        if (auto lock = stale_profile_lock(temp, name))
            stale.push_back(StaleProfile { temp / name, std::move(*lock) });
    }
    for (auto& entry : stale) {
        for (const auto& exe_name : exe_names)
            kill_by_cmdline(entry.path, exe_name);
        std::error_code ignored;
        fs::remove_all(entry.path, ignored);
    }
}

// The names go into a process query; only plain file-name characters are
// accepted, so a crafted folder name cannot change what is matched.
static bool is_plain_name(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '.' || c == '_' || c == '-';
    });
}

void kill_by_cmdline(const fs::path& profile_dir, std::string_view exe_name) noexcept
{
    try {
        std::string folder = profile_dir.filename().string();
        if (folder.empty() || !is_valid_utf8(folder))
            return;
        if (!is_plain_name(folder) || !is_plain_name(exe_name))
            return;
        for (pid_t pid : platform::find_processes_by_cmdline(exe_name, folder))
            platform::kill_process(pid);
    } catch (...) {
        // Out of memory while naming the folder: the sweep of a later run
        // removes what is left.
    }
}

void sweep_stale_profiles(const platform::BrowserPathTable& table) noexcept
{
    try {
        sweep_profiles_of_others(table);
    } catch (...) {
        // Failures of the sweep are never reported.
    }
}

EdgeEngine::EdgeEngine(fs::path browser_path, BrowserDeadlines deadlines)
    : browser_path_(std::move(browser_path))
    , session_(std::make_unique<SessionSlot>())
    , deadlines_(deadlines)
{ }

EdgeEngine::EdgeEngine(EdgeEngine&&) noexcept = default;
EdgeEngine& EdgeEngine::operator=(EdgeEngine&&) noexcept = default;
EdgeEngine::~EdgeEngine() = default;

Result<EdgeEngine> EdgeEngine::create(
    const platform::BrowserPathTable& table, BrowserDeadlines deadlines)
{
    sweep_stale_profiles(table);
    for (const auto& install : table) {
        if (is_installed(install.path))
            return EdgeEngine(install.path, deadlines);
    }
    return fail(ErrorKind::NotFound, std::string(kNoBrowserMessage));
}

Result<RenderedPage> EdgeEngine::render_page(std::string_view url)
{
    std::string last_error;
    const std::atomic<bool>* stop = stop_.get();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (stop_requested())
            return fail(std::string(kStoppedMessage));
        auto outcome = session_->session.with_locked([&](std::unique_ptr<EdgeSession>& session) -> Result<RenderedPage> {
            if (!session) {
                auto launched = launch_session(
                    browser_path_, stop, deadlines_.port_wait, deadlines_.ended_wait);
                if (!launched)
                    return std::unexpected(std::move(launched).error());
                session = std::move(*launched);
            }
            auto page = render_in_session(*session, url, wait_ms_, stop);
            // The browser that told why the page failed is still good.
            if (!page && !is_page_failure(page.error()))
                session.reset(); // teardown
            return page;
        });
        if (!outcome) {
            last_error = "세션 락 실패";
            continue;
        }
        if (*outcome)
            return std::move(**outcome);
        // A site that is down or answers with an error gives every browser
        // the same answer: a new browser and the fallback would only cost a
        // few CPU-seconds per poll for as long as it lasts.
        if (is_page_failure(outcome->error()))
            return std::move(*outcome);
        last_error = outcome->error().message();
    }
    if (stop_requested())
        return fail(std::string(kStoppedMessage));
    auto fallback = render_dump_dom(*this, url);
    if (stop_requested())
        return fail(std::string(kStoppedMessage));
    if (fallback)
        return fallback;
    return fail_fmt("헤드리스 렌더 실패: {} / {}", last_error, fallback.error().message());
}

} // namespace quorvel::fetch
