#pragma once
// The fixture of every test that starts browsers: a temporary folder of the
// test's own (TMPDIR points there, so the engine's profile folders and its
// sweep stay inside it), and after the test the check that no browser
// process of the test is alive and no profile folder is left.

#include "fetch/edge.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvel {

namespace fetch_test {

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& temp() const { return temp_->path(); }
    /// Profile folders (qv_headless_*) now in the test's temporary folder.
    std::vector<std::string> profile_folders() const;
    /// Processes that carry the test's TMPDIR: everything the test started.
    std::vector<pid_t> test_processes() const;
    /// Waits up to 30 seconds for every process of the test to be gone (a
    /// killed process disappears a moment after the signal).
    bool test_processes_gone() const;
    /// A path table holding only tests/fixtures/fake_browsers/<name>.
    static platform::BrowserPathTable fake_browser(const std::string& name);
    static platform::BrowserPathTable real_chromium();

    TestServer server;

private:
    std::optional<test_support::TempDir> temp_;
    std::optional<test_support::ScopedEnv> tmpdir_;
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
