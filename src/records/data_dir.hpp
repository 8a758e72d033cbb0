#pragma once
// The per-user data folder (fennlow), its one-shot flag files, and the move
// of the earlier data folder (시세등대 in Documents) into it. Nothing here
// reports an error: each operation returns a value or does its best.

#include "platform/folders.hpp"

#include <filesystem>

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

/// Moves the files of the legacy folder into a data folder that has no
/// cfg.json yet. Each file is copied through a temporary file and a rename;
/// cfg.json comes last and only when every other copy succeeded, so a
/// migration that fails part-way (a full disk) is tried again at the next
/// start. Only the files that were carried over are removed from the legacy
/// folder, and the folder itself only when that leaves it empty; the
/// migration counts as the first run's end only when it completed.
void migrate_legacy_data_dir();

} // namespace quorvel::records
