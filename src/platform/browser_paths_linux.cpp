#include "platform/browser_paths.hpp"

namespace platform {

const BrowserPathTable& browser_install_paths()
{
    static const BrowserPathTable table {
        { "/opt/google/chrome/chrome", BrowserKind::Chrome },
        { "/usr/bin/chromium", BrowserKind::Chrome },
        { "/opt/microsoft/msedge/msedge", BrowserKind::Edge },
    };
    return table;
}

} // namespace platform
