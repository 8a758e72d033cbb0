#pragma once
// The fixture of every test that starts browsers: a process test (TMPDIR
// points to a folder of the test's own, so the engine's profile folders and
// its sweep stay inside it), and after the test the check that no browser
// process of the test is alive and no profile folder is left.

#include "fetch/edge.hpp"
#include "support/process_fixture.hpp"
#include "support/test_server.hpp"

#include <string>
#include <vector>

namespace quorvel {

namespace fetch_test {

class BrowserTest : public test_support::ProcessTest {
protected:
    void TearDown() override;

    /// Profile folders (qv_headless_*) now in the test's temporary folder.
    std::vector<std::string> profile_folders() const;
    /// A path table holding only tests/fixtures/fake_browsers/<name>.
    static platform::BrowserPathTable fake_browser(const std::string& name);
    static platform::BrowserPathTable real_chromium();

    TestServer server;
};

/// The first profile number this process would hand out next.
std::uint32_t peek_profile_number();

} // namespace fetch_test

namespace fetch {
/// Reaches into an engine's session for the tests.
struct EdgeEngineTestAccess {
    static EdgeSession* session(EdgeEngine& engine);
    /// Leaves the session lock through an exception, poisoning it.
    static void poison_lock(EdgeEngine& engine);
};
} // namespace fetch

} // namespace quorvel
