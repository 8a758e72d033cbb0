// The production collaborators of the desktop application.

#include "app/shell/app_services.hpp"
#include "fetch/edge.hpp"
#include "integration/activation.hpp"
#include "integration/shortcuts.hpp"
#include "platform/browser_paths.hpp"
#include "records/data_dir.hpp"
#include "runtime/watch_thread.hpp"
#include "update/update_install.hpp"

namespace quorvel::app::shell {

AppServices production_services(runtime::LoopServices loop_services, update::MakerSettings maker)
{
    AppServices s;
    s.watch_thread_body = [loop = std::move(loop_services)](runtime::SharedStatusHandle status,
                              runtime::ControlFlagsHandle flags) {
        runtime::watch_thread_main(std::nullopt, std::move(status), std::move(flags), loop);
    };
    s.open_url = [](std::string_view url) { integration::open_url(url); };
    s.create_desktop_shortcut = [] { return integration::create_desktop_shortcut(); };
    s.autostart_enabled = [] { return integration::autostart_enabled(); };
    s.take_update_notice = []() -> std::optional<AppUpdateNotice> {
        auto notice = update::take_update_notice();
        if (!notice)
            return std::nullopt;
        return AppUpdateNotice { notice->version, notice->notes };
    };
    s.write_update_notice = [](const AppUpdateNotice& notice) {
        update::write_update_notice(notice.version, notice.notes);
    };
    s.apply_update
        = [maker = std::move(maker)](const records::UpdateManifest& manifest) -> Result<void> {
        update::InstallSteps steps;
        steps.public_key_hex = maker.update_public_key;
        steps.download_limit = maker.download_limit;
        // A successful installation ends the process inside apply_update.
        return fail(update::apply_update(manifest, steps).message());
    };
    s.is_first_run = [] { return records::is_first_run(); };
    s.mark_first_run_done = [] { records::mark_first_run_done(); };
    s.should_show_home_prompt = [] { return records::should_show_home_prompt(); };
    s.dismiss_home_prompt = [] { records::dismiss_home_prompt(); };
    s.chrome_path = [] { return platform::chrome_path(); };
    s.make_tray = platform::create_system_tray;
    return s;
}

} // namespace quorvel::app::shell
