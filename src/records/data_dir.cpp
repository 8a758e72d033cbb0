#include "records/data_dir.hpp"

#include "core/text.hpp"
#include "platform/user_file.hpp"

#include <system_error>
#include <vector>

namespace quorvel::records {

namespace fs = std::filesystem;

static constexpr const char* kDataFolderName = "fennlow";
static constexpr const char* kLegacyFolderName = "시세등대";

fs::path data_dir(const platform::EnvLookup& env)
{
    if (auto config_home = platform::config_home_folder(env))
        return *config_home / kDataFolderName;
    if (auto appdata = env("APPDATA"); appdata && is_valid_utf8(*appdata))
        return fs::path(*appdata) / kDataFolderName;
    return ".";
}

fs::path config_path() { return data_dir() / "cfg.json"; }

// True when the file-system information of the path can be obtained.
static bool exists_any(const fs::path& path)
{
    std::error_code ec;
    auto status = fs::status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

static void write_flag(const char* name)
{
    fs::path path = data_dir() / name;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    (void)platform::replace_user_file(path, "1");
}

bool is_first_run() { return !exists_any(data_dir() / "first_run_done"); }
void mark_first_run_done() { write_flag("first_run_done"); }
bool should_show_home_prompt() { return !exists_any(data_dir() / "home_prompt_dismissed"); }
void dismiss_home_prompt() { write_flag("home_prompt_dismissed"); }

// What became of one legacy file.
enum class CarriedOver {
    /// The data folder now holds its content: copied now, or already there.
    Yes,
    /// The data folder has a file of its own under that name, which stays as
    /// it was: the normal case of a folder already in use, not a failure.
    DataFolderHasOwn,
};

// Copies one legacy file through a temporary file and a rename, so a full
// disk leaves no truncated file behind; says why a file that had to be
// copied stays. Only regular files are read (a FIFO in either folder would
// block).
static Result<CarriedOver> carry_over(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) {
        auto present = platform::read_user_file(to, kMaxPageBytes);
        auto content = platform::read_user_file(from, kMaxPageBytes);
        if (present && content && *present == *content)
            return CarriedOver::Yes;
        return CarriedOver::DataFolderHasOwn;
    }
    auto content = platform::read_user_file(from, kMaxPageBytes);
    if (!content)
        return fail_fmt("읽을 수 없습니다: {}", content.error().message());
    auto written = platform::replace_user_file(to, *content);
    if (!written)
        return fail_fmt("데이터 폴더에 쓸 수 없습니다: {}", written.error().message());
    return CarriedOver::Yes;
}

// The files directly in the legacy folder besides cfg.json and
// first_run_done, which the migration deals with itself.
static Result<std::vector<fs::path>> other_legacy_files(const fs::path& legacy)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(legacy, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        auto name = it->path().filename();
        if (it->is_regular_file(entry_ec) && !entry_ec && name != "cfg.json"
            && name != "first_run_done")
            files.push_back(it->path());
    }
    if (ec)
        return std::unexpected(os_error(ec.value()));
    return files;
}

LegacyMigration migrate_legacy_data_dir()
{
    LegacyMigration migration;
    const fs::path data = data_dir();
    if (exists_any(data / "cfg.json"))
        return migration;
    auto documents = platform::documents_folder();
    if (!documents)
        return migration;
    const fs::path legacy = *documents / kLegacyFolderName;
    if (!exists_any(legacy / "cfg.json"))
        return migration;
    auto leave = [&](const fs::path& path, std::string reason) {
        migration.left.push_back(LegacyFileLeft { path, std::move(reason) });
    };
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec) {
        migration.config_left = true;
        leave(legacy / "cfg.json",
            fmt::format("데이터 폴더를 만들 수 없습니다: {}", os_error(ec.value()).message()));
        return migration;
    }

    // cfg.json first: the user's watches are what matters most, and no
    // other file's trouble may keep them back.
    std::vector<fs::path> carried;
    if (auto config = carry_over(legacy / "cfg.json", data / "cfg.json"); !config) {
        migration.config_left = true;
        leave(legacy / "cfg.json", config.error().message());
    } else if (*config == CarriedOver::Yes) {
        carried.push_back(legacy / "cfg.json");
    }
    auto files = other_legacy_files(legacy);
    if (!files)
        leave(legacy, fmt::format("폴더를 읽을 수 없습니다: {}", files.error().message()));
    for (const auto& file : files ? *files : std::vector<fs::path> {}) {
        if (auto copied = carry_over(file, data / file.filename()); !copied)
            leave(file, copied.error().message());
        else if (*copied == CarriedOver::Yes)
            carried.push_back(file);
    }
    // Without cfg.json the data folder is not in use yet: the legacy folder
    // stays whole, and the next start carries over what is still missing.
    if (migration.config_left)
        return migration;
    if (exists_any(legacy / "first_run_done"))
        carried.push_back(legacy / "first_run_done");

    // Remove only what was carried over, so nothing of the legacy folder is lost.
    for (const auto& file : carried)
        fs::remove(file, ec);
    if (fs::is_empty(legacy, ec) && !ec)
        fs::remove(legacy, ec);
    mark_first_run_done();
    return migration;
}

std::string legacy_file_left_line(const LegacyFileLeft& file)
{
    return fmt::format("이전 데이터 폴더의 파일을 옮기지 못해 그대로 둡니다: {} ({})",
        file.path.string(), file.reason);
}

} // namespace quorvel::records
