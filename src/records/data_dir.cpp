#include "records/data_dir.hpp"

#include "core/text.hpp"
#include "records/text_file.hpp"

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
    (void)write_file_replacing(path, "1");
}

bool is_first_run() { return !exists_any(data_dir() / "first_run_done"); }
void mark_first_run_done() { write_flag("first_run_done"); }
bool should_show_home_prompt() { return !exists_any(data_dir() / "home_prompt_dismissed"); }
void dismiss_home_prompt() { write_flag("home_prompt_dismissed"); }

// Copies one legacy file through a temporary file and a rename, so a full
// disk leaves no truncated file behind. True when the data folder now holds
// the file's content: copied now, or already there with the same content.
// Only regular files are read (a FIFO in either folder would block).
static bool carry_over(const fs::path& from, const fs::path& to)
{
    auto content = read_state_file(from, kMaxPageBytes);
    if (!content)
        return false;
    std::error_code ec;
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) {
        auto present = read_state_file(to, kMaxPageBytes);
        return present && *present == *content;
    }
    return write_file_replacing(to, *content).has_value();
}

void migrate_legacy_data_dir()
{
    const fs::path data = data_dir();
    if (exists_any(data / "cfg.json"))
        return;
    auto documents = platform::documents_folder();
    if (!documents)
        return;
    const fs::path legacy = *documents / kLegacyFolderName;
    if (!exists_any(legacy / "cfg.json"))
        return;
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec)
        return;

    std::vector<fs::path> files;
    for (fs::directory_iterator it(legacy, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        // cfg.json and first_run_done are dealt with last: either of them in
        // the data folder says the migration is over.
        auto name = it->path().filename();
        if (it->is_regular_file(entry_ec) && !entry_ec && name != "cfg.json"
            && name != "first_run_done")
            files.push_back(it->path());
    }
    if (ec)
        return;

    // A file of the data folder that differs from the legacy one is kept,
    // and so is the legacy one. Any other failure stops the migration before
    // cfg.json is copied: without cfg.json the next start tries again.
    std::vector<fs::path> carried;
    for (const auto& file : files) {
        fs::path target = data / file.filename();
        if (carry_over(file, target)) {
            carried.push_back(file);
            continue;
        }
        if (fs::symlink_status(target, ec).type() == fs::file_type::not_found)
            return;
    }
    if (!carry_over(legacy / "cfg.json", data / "cfg.json"))
        return;
    carried.push_back(legacy / "cfg.json");
    if (exists_any(legacy / "first_run_done"))
        carried.push_back(legacy / "first_run_done");

    // Remove only what was carried over, so nothing of the legacy folder is lost.
    for (const auto& file : carried)
        fs::remove(file, ec);
    if (fs::is_empty(legacy, ec) && !ec)
        fs::remove(legacy, ec);
    mark_first_run_done();
}

} // namespace quorvel::records
