// The desktop start: the steps before the window, in their order, then the
// window itself. It sits beside the program's entry, above both the console
// commands and the window, so that neither of the two depends on the other.

#include "desktop_start.hpp"

#include "app/shell/app_services.hpp"
#include "app/shell/run_desktop_app.hpp"
#include "cli/commands.hpp"
#include "core/console.hpp"
#include "production_wiring.hpp"
#include "records/data_dir.hpp"
#include "update/update_install.hpp"
#include "update/usage_ping.hpp"

#include <fmt/format.h>

namespace quorvel {

int run_desktop_start(std::span<const std::string> args, const ProgramSettings& settings)
{
    const update::MakerSettings& maker = settings.maker;
    update::cleanup_update_leftovers();
    // Said once: the loop migrates again when it starts, and leaves unsaid
    // what was said here.
    std::vector<std::string> legacy_lines;
    for (const auto& left : records::migrate_legacy_data_dir().left) {
        legacy_lines.push_back(records::legacy_file_left_line(left));
        print_err_line("[app] " + legacy_lines.back());
    }
    // An installed newer release ends this process inside the update.
    if (!cli::has_no_update_flag(args)) {
        update::InstallSteps steps;
        steps.public_key_hex = maker.update_public_key;
        steps.download_limit = maker.download_limit;
        update::auto_update_at_start(steps);
    }
    update::usage_ping_at_start(update::ping_settings_for(maker.ping_url));

    runtime::LoopServices loop_services = production_loop_services(maker);
    loop_services.legacy_lines_said = std::move(legacy_lines);
    app::shell::AppServices services
        = app::shell::production_services(std::move(loop_services), maker);
    services.widget_record = settings.widget_record;
    auto ran = app::shell::run_desktop_app(services);
    if (!ran) {
        print_err_line(fmt::format("GUI 실행 실패: {}", ran.error().message()));
        return 1;
    }
    return 0;
}

} // namespace quorvel
