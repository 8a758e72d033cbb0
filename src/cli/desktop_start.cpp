// The desktop start: the steps before the window, in their order, then the
// window itself.

#include "app/app_services.hpp"
#include "app/run_desktop_app.hpp"
#include "cli/commands.hpp"
#include "records/data_dir.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

int run_desktop_start(const std::vector<std::string>& args)
{
    // FIXME: call cleanup_update_leftovers() from update/update_install.hpp.
    migrate_legacy_data_dir();
    // FIXME: use has_no_update_flag(args) from the program entry's helpers.
    bool no_update = std::find(args.begin(), args.end(), "--no-update") != args.end();
    if (!no_update) {
        // FIXME: call auto_update_at_start() from update/update_install.hpp.
    }
    // FIXME: call usage_ping_at_start() from update/usage_ping.hpp.

    auto ran = run_desktop_app(production_services());
    if (!ran) {
        std::fputs(fmt::format("GUI 실행 실패: {}\n", ran.error().message()).c_str(), stderr);
        return 1;
    }
    return 0;
}
