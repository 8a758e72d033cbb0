#pragma once
// An isolated home for tests that run the program's code in this process
// (the watch loop registers the notification identity and migrates folders):
// HOME and the XDG folders point into a temporary folder while the test runs,
// and are put back after it.

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <string_view>

namespace quorvel {

namespace test_support {

class IsolatedHome {
public:
    IsolatedHome() = default;
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    const std::filesystem::path& path() const { return home_.path(); }
    std::filesystem::path operator/(std::string_view name) const { return home_.path() / name; }

private:
    TempDir home_;
    ScopedEnv home_env_ { "HOME", home_.path().string() };
    ScopedEnv config_env_ { "XDG_CONFIG_HOME", (home_.path() / "config").string() };
    ScopedEnv data_env_ { "XDG_DATA_HOME", (home_.path() / "data").string() };
};

} // namespace test_support

} // namespace quorvel
