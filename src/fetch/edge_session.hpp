#pragma once
// One running headless browser with a DevTools connection to its page, and
// the rendering of a page in it.

#include "fetch/devtools.hpp"
#include "fetch/edge.hpp"
#include "core/poison_lock.hpp"
#include "core/rendered_page.hpp"
#include "platform/processes.hpp"
#include "core/result.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::fetch {

struct EdgeSession {
    platform::ChildProcess child;
    std::unique_ptr<DevToolsConnection> socket;
    std::filesystem::path profile_dir;
    std::string exe_name;
    std::uint64_t next_id = 1;
    /// The lock on the profile folder's owner file, released after the
    /// teardown has removed the folder.
    platform::FileLock owner_lock;

    /// Teardown: kills the browser's process tree and the processes of its
    /// profile, removes the profile folder, closes the connection (no close
    /// message is sent).
    ~EdgeSession();
};

/// The engine's single session behind its session lock.
struct EdgeEngine::SessionSlot {
    PoisonLock<std::unique_ptr<EdgeSession>> session;
};

/// The port in the first line of a DevToolsActivePort file (trimmed, an
/// optional leading '+'), nullopt when it is not a 16-bit decimal number.
std::optional<std::uint16_t> parse_devtools_port(std::string_view file_text);

/// The browser arguments of a session launch.
std::vector<std::string> session_launch_args(const std::filesystem::path& profile_dir);

/// Starts the browser with a fresh profile folder, waits for its DevTools
/// port, finds or creates a page target, connects to it and has the browser
/// refuse downloads (Browser.setDownloadBehavior "deny"). A failed launch
/// leaves no process and no folder behind. A raised `stop` ends the wait for
/// the port as a failed launch. The port is waited for `port_wait`, and for
/// `ended_wait` more once the browser was seen ended.
Result<std::unique_ptr<EdgeSession>> launch_session(const std::filesystem::path& browser_path,
    const std::atomic<bool>* stop = nullptr,
    std::chrono::milliseconds port_wait = BrowserDeadlines {}.port_wait,
    std::chrono::milliseconds ended_wait = BrowserDeadlines {}.ended_wait);

/// The expression that reads a rendered page: [location.href, outer HTML].
inline constexpr std::string_view kDocumentReadExpression
    = "[location.href, document.documentElement.outerHTML]";

/// Navigates the session's page to `url`, waits until the document is
/// loaded and its size has settled (at most wait_ms + 6000 ms), and returns
/// its outer HTML with the address it finally came from (location.href). A
/// raised `stop` ends the waits with an error. A page the browser could not
/// open (an "errorText" in the answer to Page.navigate) or whose document
/// came with an HTTP status of 400 or more fails with "페이지 열기 실패: {}"
/// and its cause, as a page failure (is_page_failure): the session is still
/// good for the next page.
Result<RenderedPage> render_in_session(EdgeSession& session, std::string_view url,
    std::uint32_t wait_ms, const std::atomic<bool>* stop = nullptr);

} // namespace quorvel::fetch
