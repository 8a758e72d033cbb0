// The production collaborators of the desktop application. Some live in
// subsystems that are wired in as they arrive; until then those seams do the
// harmless thing and say where the real call goes.

#include "app/app_services.hpp"
#include "fetch/edge.hpp"
#include "records/data_dir.hpp"

#include <chrono>
#include <thread>

AppServices production_services()
{
    AppServices s;
    s.watch_thread_body = [](SharedStatusHandle status, ControlFlagsHandle flags) {
        // FIXME: call watch_thread_main(std::nullopt, status, flags) from
        // runtime/watch_thread.hpp. Until then the loop only waits for quit.
        (void)status;
        while (!flags->quit.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    };
    s.open_url = [](std::string_view) {
        // FIXME: call open_url(url) from integration/activation.hpp.
    };
    s.create_desktop_shortcut = []() -> std::optional<std::string> {
        // FIXME: call create_desktop_shortcut() from integration/shortcuts.hpp.
        return std::string("바로가기 기능이 아직 없습니다");
    };
    s.autostart_enabled = [] {
        // FIXME: call autostart_enabled() from integration/shortcuts.hpp.
        return false;
    };
    s.take_update_notice = []() -> std::optional<AppUpdateNotice> {
        // FIXME: call take_update_notice() from update/update_install.hpp.
        return std::nullopt;
    };
    s.write_update_notice = [](const AppUpdateNotice&) {
        // FIXME: call write_update_notice(version, notes) from update/update_install.hpp.
    };
    s.apply_update = [](const UpdateManifest&) -> std::optional<std::string> {
        // FIXME: call apply_update(manifest) from update/update_install.hpp.
        return std::string("업데이트 기능이 아직 없습니다");
    };
    s.is_first_run = [] { return is_first_run(); };
    s.mark_first_run_done = [] { mark_first_run_done(); };
    s.should_show_home_prompt = [] { return should_show_home_prompt(); };
    s.dismiss_home_prompt = [] { dismiss_home_prompt(); };
    s.chrome_path = [] { return fetch::chrome_path(); };
    s.make_tray = platform::create_system_tray;
    return s;
}
