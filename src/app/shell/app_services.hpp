#pragma once
// The collaborators of the desktop application, as one set of seams: the
// watch loop's thread body, opening web pages, shortcuts, the update notice
// and installation, the one-shot flag files and the tray. Production code
// passes production_services(); the window tests pass their own.

#include "core/result.hpp"
#include "core/thread_owner.hpp"
#include "platform/tray.hpp"
#include "records/update_manifest.hpp"
#include "runtime/loop_services.hpp"
#include "runtime/shared_status.hpp"
#include "update/maker_settings.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::app::shell {

/// The note an installed update leaves for the next start.
struct AppUpdateNotice {
    std::string version;
    std::string notes;
};

struct AppServices {
    /// The body of the "quorvel-loop" thread: runs the watch loop with the
    /// default configuration until the quit flag is set.
    std::function<void(runtime::SharedStatusHandle, runtime::ControlFlagsHandle)> watch_thread_body;
    /// Opens an http or https page in the browser.
    std::function<void(std::string_view)> open_url;
    /// Creates the desktop shortcut.
    std::function<Result<void>()> create_desktop_shortcut;
    std::function<bool()> autostart_enabled;
    /// Takes (and deletes) the update notice left by an installed update.
    std::function<std::optional<AppUpdateNotice>()> take_update_notice;
    /// Leaves the notice for the start after an installation.
    std::function<void(const AppUpdateNotice&)> write_update_notice;
    /// Installs a release; on success it starts the new program and ends this
    /// process, so it returns only with the installation's error.
    std::function<Result<void>(const records::UpdateManifest&)> apply_update;
    std::function<bool()> is_first_run;
    std::function<void()> mark_first_run_done;
    std::function<bool()> should_show_home_prompt;
    std::function<void()> dismiss_home_prompt;
    /// The installed Chrome, if any.
    std::function<std::optional<std::filesystem::path>()> chrome_path;
    /// Builds the tray icon (see platform::create_system_tray).
    std::function<Result<std::unique_ptr<platform::TrayPort>>(std::string_view title,
        std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
        const std::vector<platform::TrayMenuEntry>& menu, std::string_view middle_click_id)>
        make_tray;
    /// Starts the loop's thread; a test makes it fail as the system can.
    ThreadStarter start_thread = start_system_thread;
    /// The file to which the window writes where its widgets were drawn
    /// (see ui::probe_publish_to); none writes nothing.
    std::optional<std::filesystem::path> widget_record;
};

/// The real collaborators; the watch loop runs with `loop_services`, and an
/// update is installed only when signed with `maker`'s key and within its
/// download limit (the program's entry gives the real ones).
AppServices production_services(runtime::LoopServices loop_services, update::MakerSettings maker);

} // namespace quorvel::app::shell
