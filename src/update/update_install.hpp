#pragma once
// Installing a verified release: download, digest check, the swap of the
// running executable with a backup and a rollback, and the relaunch; around
// it the clean-up of leftovers, the update notice for the next window start,
// and the two update flows (the `self-update` command and the update at start).

#include "build_config.hpp"
#include "core/result.hpp"
#include "platform/self_exe.hpp"
#include "records/update_manifest.hpp"
#include "update/update_check.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::update {

/// The update notice: the version announced before an installation attempt,
/// which the next window start shows once.
struct UpdateNotice {
    std::string version; // never empty
    std::string notes;
};

/// Starts the installed release at `exe` with this process's arguments and
/// QUORVEL_UPDATED_TO set to `version`.
Result<void> relaunch_installed(const std::filesystem::path& exe, std::string_view version);

/// What an installation works with. The defaults are the real ones but for
/// the key, which the program's entry hands down; tests replace them to
/// reach what a real system cannot produce on demand.
struct InstallSteps {
    /// The Ed25519 public key, as hexadecimal text, that the manifest must be
    /// signed with; empty trusts no manifest.
    std::string public_key_hex;
    std::function<Result<std::filesystem::path>()> executable_path = platform::current_exe;
    /// Keeps the running executable as the backup ".old" while it stays in
    /// place, so a runnable program exists at every moment of the swap.
    std::function<Result<void>(const std::filesystem::path& from, const std::filesystem::path& to)>
        backup = platform::link_or_copy_file;
    std::function<Result<void>(const std::filesystem::path& from, const std::filesystem::path& to)>
        rename = platform::rename_file;
    std::function<Result<void>(const std::filesystem::path& exe, std::string_view version)> relaunch
        = relaunch_installed;
    /// Ends the process after a successful relaunch.
    std::function<void(int code)> exit = platform::exit_process_now;
    std::chrono::milliseconds download_timeout = kUpdateRequestTimeout;
    /// The largest download accepted (the build's setting).
    std::size_t download_limit = kUpdateDownloadLimit;
    std::chrono::milliseconds rename_retry_wait { 80 };
    /// A stop signal: looked at during the check's and the download's
    /// requests, which it ends at once, and between the steps. Empty: never.
    UpdateStop stop_requested;
};

/// The lock file next to `exe` that an update holds while it writes the
/// ".new" file and swaps it in, so that the clean-up at the start of another
/// copy of the program leaves that file alone. Only an installation makes
/// it, and removes it when it is done.
std::filesystem::path update_lock_path(const std::filesystem::path& exe);

/// Deletes the ".old" and ".new" files next to the running executable (the
/// ".new" only while no update holds the update lock, whose file, left by an
/// update that was killed, goes too), and its ".update-state" once the
/// running version has caught up with it. Creates nothing. Failures are
/// ignored.
void cleanup_update_leftovers();
void cleanup_update_leftovers(const std::filesystem::path& exe);

/// Writes "update_notice.txt" in the data folder; failures are ignored.
void write_update_notice(std::string_view version, std::string_view notes);

/// Reads and deletes "update_notice.txt"; none when it cannot be read or its
/// first line is blank.
std::optional<UpdateNotice> take_update_notice();

/// Installs the release and starts it, once its signature is verified with
/// steps.public_key_hex; on success the process ends with exit code 0 and this
/// does not return. Otherwise the error is returned and the running version
/// is installed again (except after a failed relaunch, which leaves the new
/// release installed for the next start).
Error apply_update(const records::UpdateManifest& manifest, const InstallSteps& steps);

/// The line of an update flow that a stop signal ended.
inline constexpr std::string_view kUpdateStoppedLine
    = "[update] 중지 신호로 업데이트를 중단했습니다.\n";

/// The `self-update` and `update` commands: check, report, install. A stop
/// (steps.stop_requested) ends them at once with kUpdateStoppedLine on
/// standard error and nothing of the download left.
void run_self_update(const InstallSteps& steps);

/// The update at start (desktop start and `watch`): when it returns, start-up
/// goes on with the running version, or after a stop the caller ends.
void auto_update_at_start(const InstallSteps& steps);

} // namespace quorvel::update
