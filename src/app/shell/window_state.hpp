#pragma once
// The window shell's own memory between runs: the window's geometry and the
// toolkit's interface memory, in "data/app.ron" of a folder named after the
// application in the configuration folder (platform::config_home_folder, the
// stand-in for roaming application data). The program's own
// records never live here.

#include "platform/folders.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::app::shell {

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowGeometry&) const = default;
};

struct WindowState {
    /// The window's place and size when it is neither maximised nor
    /// minimised: where a maximised window returns to.
    std::optional<WindowGeometry> geometry;
    /// The toolkit's own settings text (open and collapsed parts and the like).
    std::string toolkit_memory;
    /// The window was maximised.
    bool maximised = false;
};

/// The state file of `app_name`, its folder created; nullopt when the
/// configuration folder is unknown or the folder cannot be made (saving is then off
/// for the run).
std::optional<std::filesystem::path> window_state_file(
    std::string_view app_name, const platform::EnvLookup& env = platform::real_env);

/// The state's text form, read back by parse_window_state. A reader that
/// knows only the geometry and the toolkit's memory still reads both.
std::string format_window_state(const WindowState& state);

/// Reads a state text; what it cannot read is left empty.
WindowState parse_window_state(std::string_view text);

} // namespace quorvel::app::shell
