/*
 * Builds the Linux table of Chromium-family install paths once, as a function-local static, and
 * returns the first Chrome-kind entry that exists on disk.
 */
#include "platform/browser_paths.hpp"

namespace quorvel::platform {

const BrowserPathTable& browser_install_paths()
{
    static const BrowserPathTable table {
        { "/opt/google/chrome/chrome", BrowserKind::Chrome },
        { "/usr/bin/chromium", BrowserKind::Chrome },
        { "/opt/microsoft/msedge/msedge", BrowserKind::Edge },
    };
    return table;
}

std::optional<std::filesystem::path> chrome_path(const BrowserPathTable& table)
{
    for (const auto& install : table) {
        std::error_code ec;
        // The error_code overload does not throw; an error counts as absent and the search moves
        // to the next entry.
        if (install.kind == BrowserKind::Chrome && std::filesystem::exists(install.path, ec))
            return install.path;
    }
    return std::nullopt;
}

} // namespace quorvel::platform
