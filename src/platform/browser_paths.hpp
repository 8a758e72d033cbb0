#pragma once
// Where a Chromium-family browser is installed on this system: a fixed table
// of install paths, tested in order by existence only, and the installed
// Chrome found through it.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvel::platform {

enum class BrowserKind { Chrome, Edge };

struct BrowserInstall {
    std::filesystem::path path;
    BrowserKind kind;
};

using BrowserPathTable = std::vector<BrowserInstall>;

/// The install paths of this system, in the order they are tried: Google
/// Chrome, Debian's Chromium (the same browser), Microsoft Edge.
const BrowserPathTable& browser_install_paths();

/// Chrome's path: the first installed (existing) Chrome entry of `table`.
/// Edge entries are never returned.
std::optional<std::filesystem::path> chrome_path(
    const BrowserPathTable& table = browser_install_paths());

/// The executable name used when a browser path has no usable file name.
inline constexpr std::string_view kFallbackBrowserExeName = "chrome";

} // namespace quorvel::platform
