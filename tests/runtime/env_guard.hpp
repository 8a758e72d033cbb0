#pragma once
// An isolated home for tests that run the loop in this process: the loop
// registers the notification identity and migrates folders, so HOME and the
// XDG folders point into a temporary folder while the test runs.

#include "support/temp_dir.hpp"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace runtime_test {

class IsolatedHome {
public:
    IsolatedHome()
    {
        set("HOME", home_.path().string());
        set("XDG_CONFIG_HOME", (home_.path() / "config").string());
        set("XDG_DATA_HOME", (home_.path() / "data").string());
    }
    ~IsolatedHome()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    const std::filesystem::path& path() const { return home_.path(); }
    std::filesystem::path operator/(std::string_view name) const { return home_.path() / name; }

private:
    void set(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    test_support::TempDir home_;
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace runtime_test
