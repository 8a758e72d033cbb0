#pragma once
// The per-user data folder (fennlow), its one-shot flag files, and the move
// of the earlier data folder (시세등대 in Documents) into it. Nothing here
// fails: each operation returns a value or does its best, and the migration
// says which files it had to leave behind.

#include "platform/folders.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::records {

/// The data folder, computed afresh at every call and never created here:
/// the configuration folder (platform::config_home_folder) joined with
/// "fennlow", else $APPDATA joined with "fennlow" when it is valid UTF-8,
/// else ".".
std::filesystem::path data_dir(const platform::EnvLookup& env = platform::real_env);

/// cfg.json in the data folder.
std::filesystem::path config_path();

/// True until `first_run_done` exists in the data folder (any kind of entry).
bool is_first_run();
void mark_first_run_done();

/// True until `home_prompt_dismissed` exists in the data folder.
bool should_show_home_prompt();
void dismiss_home_prompt();

/// A file of the legacy folder that stayed there, and why.
struct LegacyFileLeft {
    std::filesystem::path path;
    std::string reason;
};

/// What the move of the legacy folder left behind.
struct LegacyMigration {
    /// The files it could not carry over, cfg.json first when it is one.
    std::vector<LegacyFileLeft> left;
    /// The legacy folder holds a cfg.json that the data folder did not get:
    /// no sample configuration may be written in its place.
    bool config_left = false;
};

/// Moves the files of the legacy folder into a data folder that has no
/// cfg.json yet, cfg.json first. Each file is copied through a temporary
/// file and a rename; a file that cannot be carried over (unreadable, over
/// the size limit, a full disk) stays where it is and is named in the
/// result, and the others are carried over all the same. A file the data
/// folder already has under the same name keeps the data folder's content:
/// the legacy one is not copied, stays where it is, and is not named. Only
/// the files that were carried over are removed from the legacy folder, and
/// the folder itself only when that leaves it empty. Without cfg.json
/// nothing is removed and the migration does not count as the first run's
/// end, so the next start tries again.
LegacyMigration migrate_legacy_data_dir();

/// The line that names a file left in the legacy folder, without the tag of
/// who says it.
std::string legacy_file_left_line(const LegacyFileLeft& file);

} // namespace quorvel::records
