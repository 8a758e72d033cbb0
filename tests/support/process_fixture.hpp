#pragma once
// The fixture of every test that starts child processes: a temporary folder
// of the test's own (TMPDIR points there, and every child inherits it), and
// after the test the check that no process carrying that TMPDIR is alive.

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace quorvel::test_support {

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& temp() const { return temp_->path(); }
    /// Processes that carry the test's TMPDIR: everything the test started.
    std::vector<pid_t> test_processes() const;
    /// Waits up to 30 seconds for every process of the test to be gone (a
    /// killed process disappears a moment after the signal).
    bool test_processes_gone() const;

private:
    std::optional<TempDir> temp_;
    std::optional<ScopedEnv> tmpdir_;
};

} // namespace quorvel::test_support
