#include "fetch/edge.hpp"

#include "core/text.hpp"
#include "fetch/edge_session.hpp"
#include "platform/folders.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fetch {

namespace fs = std::filesystem;

std::atomic<std::uint32_t> profile_seq { 0 };

static constexpr std::string_view kProfilePrefix = "qv_headless_";

static bool is_installed(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::optional<fs::path> chrome_path(const platform::BrowserPathTable& table)
{
    for (const auto& install : table) {
        if (install.kind == platform::BrowserKind::Chrome && is_installed(install.path))
            return install.path;
    }
    return std::nullopt;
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

Result<void> create_profile_folder(const fs::path& profile_dir)
{
    TRY_VOID(platform::create_private_folder(profile_dir));
    if (mkdir(browser_temp_dir(profile_dir).c_str(), 0700) != 0) {
        int e = errno;
        std::error_code ignored;
        fs::remove_all(profile_dir, ignored);
        return fail(std::strerror(e));
    }
    return {};
}

platform::SpawnOptions browser_spawn_options(const fs::path& profile_dir)
{
    platform::SpawnOptions options;
    options.nice = platform::kBelowNormalNice;
    options.environment.push_back("TMPDIR=" + browser_temp_dir(profile_dir).string());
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
    std::vector<fs::path> stale;
    // An entry that cannot be read is skipped; the listing goes on.
    while (dirent* entry = readdir(dir)) {
        std::string_view name(entry->d_name);
        if (!is_valid_utf8(name) || !name.starts_with(kProfilePrefix)
            || name.starts_with(own_prefix))
            continue;
        // Another instance of this program that still runs keeps its
        // browsers; a folder of a dead process, or of a process id that now
        // belongs to another program, is stale.
        if (platform::runs_this_program(folder_process_id(name)))
            continue;
        stale.push_back(temp / std::string(name));
    }
    closedir(dir);
    for (const auto& entry : stale) {
        for (const auto& exe_name : exe_names)
            kill_by_cmdline(entry, exe_name);
        std::error_code ignored;
        fs::remove_all(entry, ignored);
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

std::expected<EdgeEngine, NotFound> EdgeEngine::create(
    const platform::BrowserPathTable& table, BrowserDeadlines deadlines)
{
    sweep_stale_profiles(table);
    for (const auto& install : table) {
        if (is_installed(install.path))
            return EdgeEngine(install.path, deadlines);
    }
    return std::unexpected(NotFound {});
}

Result<std::string> EdgeEngine::render_page(std::string_view url)
{
    std::string last_error;
    const std::atomic<bool>* stop = stop_.get();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (stop_requested())
            return fail(std::string(kStoppedMessage));
        auto outcome = session_->session.with_locked([&](std::unique_ptr<EdgeSession>& session) -> Result<std::string> {
            if (!session) {
                auto launched = launch_session(browser_path_, stop, deadlines_.port_wait);
                if (!launched)
                    return std::unexpected(std::move(launched).error());
                session = std::move(*launched);
            }
            auto html = render_in_session(*session, url, wait_ms_, stop);
            if (!html)
                session.reset(); // teardown
            return html;
        });
        if (!outcome) {
            last_error = "세션 락 실패";
            continue;
        }
        if (*outcome)
            return std::move(**outcome);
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

} // namespace fetch
