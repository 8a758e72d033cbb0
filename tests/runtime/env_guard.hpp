#pragma once
// An isolated home for tests that run the loop in this process: the loop
// registers the notification identity and migrates folders, so HOME and the
// XDG folders point into a temporary folder while the test runs.

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <string_view>

namespace runtime_test {

class IsolatedHome {
public:
    IsolatedHome() = default;
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    const std::filesystem::path& path() const { return home_.path(); }
    std::filesystem::path operator/(std::string_view name) const { return home_.path() / name; }

private:
    test_support::TempDir home_;
    test_support::ScopedEnv home_env_ { "HOME", home_.path().string() };
    test_support::ScopedEnv config_env_ { "XDG_CONFIG_HOME", (home_.path() / "config").string() };
    test_support::ScopedEnv data_env_ { "XDG_DATA_HOME", (home_.path() / "data").string() };
};

} // namespace runtime_test
