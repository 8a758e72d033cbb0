#include "records/data_dir.hpp"

#include "core/utf8.hpp"

#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

static constexpr const char* kDataFolderName = "fennlow";
static constexpr const char* kLegacyFolderName = "시세등대";

fs::path data_dir(const platform::EnvLookup& env)
{
    if (auto roaming = platform::roaming_app_data_folder(env))
        return *roaming / kDataFolderName;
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
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << '1';
}

bool is_first_run() { return !exists_any(data_dir() / "first_run_done"); }
void mark_first_run_done() { write_flag("first_run_done"); }
bool should_show_home_prompt() { return !exists_any(data_dir() / "home_prompt_dismissed"); }
void dismiss_home_prompt() { write_flag("home_prompt_dismissed"); }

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

    std::vector<fs::path> copied;
    for (fs::directory_iterator it(legacy, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || entry_ec)
            continue;
        fs::path target = data / it->path().filename();
        if (fs::symlink_status(target, entry_ec).type() != fs::file_type::not_found)
            continue;
        if (fs::copy_file(it->path(), target, entry_ec) && !entry_ec)
            copied.push_back(it->path());
    }

    if (!exists_any(data / "cfg.json"))
        return;
    // Remove only what was carried over, so nothing of the legacy folder is lost.
    for (const auto& file : copied)
        fs::remove(file, ec);
    if (fs::is_empty(legacy, ec) && !ec)
        fs::remove(legacy, ec);
    mark_first_run_done();
}
