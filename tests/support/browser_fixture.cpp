/*
 * Implements the browser fixture's end-of-test checks and a test-only door into EdgeEngine's
 * session lock. TearDown looks for live browser processes of the test, qv_headless_ profile
 * folders and org.chromium. leftovers in the test's temporary folder before handing over to
 * ProcessTest::TearDown. The access struct reads the held session pointer under the lock, or
 * leaves the lock through an exception so tests can see a poisoned lock.
 */
#include "support/browser_fixture.hpp"

#include "fetch/edge_session.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace quorvel {

namespace fs = std::filesystem;

namespace fetch {

EdgeSession* EdgeEngineTestAccess::session(EdgeEngine& engine)
{
    EdgeSession* session = nullptr;
    // The pointer is copied while the lock is held and returned after it is released. The test
    // fails when with_locked's result converts to false.
    EXPECT_TRUE(engine.session_->session.with_locked(
        [&](std::unique_ptr<EdgeSession>& held) { session = held.get(); }));
    return session;
}

void EdgeEngineTestAccess::poison_lock(EdgeEngine& engine)
{
    // The holder throws on purpose while inside the lock. The exception is swallowed, so only the
    // lock's poisoned state remains.
    try {
        (void)engine.session_->session.with_locked(
            [](std::unique_ptr<EdgeSession>&) { throw std::runtime_error("holder fails"); });
    } catch (const std::runtime_error&) { }
}

} // namespace fetch

namespace fetch_test {

void BrowserTest::TearDown()
{
    EXPECT_TRUE(test_processes_gone()) << "browser processes of the test still alive";
    EXPECT_TRUE(profile_folders().empty()) << "profile folder left: " << profile_folders().front();
    // The browser keeps its own temporary files inside its profile folder;
    // nothing of it may stay in the temporary folder.
    std::vector<std::string> browser_leftovers;
    std::error_code ec;
    // The error code keeps a missing or unreadable folder from throwing; the loop then sees no
    // entries.
    for (const auto& entry : fs::directory_iterator(temp(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("org.chromium.") || name.starts_with(".org.chromium."))
            browser_leftovers.push_back(name);
    }
    EXPECT_TRUE(browser_leftovers.empty()) << "browser folder left: " << browser_leftovers.front();
    // The base teardown runs only after these checks of the temporary folder.
    ProcessTest::TearDown();
}

std::vector<std::string> BrowserTest::profile_folders() const
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(temp(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("qv_headless_"))
            found.push_back(name);
    }
    return found;
}

platform::BrowserPathTable BrowserTest::fake_browser(const std::string& name)
{
    return { { test_support::fixture_path("fake_browsers/" + name),
        platform::BrowserKind::Chrome } };
}

platform::BrowserPathTable BrowserTest::real_chromium()
{
    return { { "/usr/bin/chromium", platform::BrowserKind::Chrome } };
}

std::uint32_t peek_profile_number()
{
    // Reads the engine's profile counter without advancing it.
    return fetch::profile_seq.load();
}

} // namespace fetch_test

} // namespace quorvel
