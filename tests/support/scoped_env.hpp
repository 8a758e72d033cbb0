#pragma once
// Sets or removes an environment variable for the life of the object, then
// puts back what was there. Each test runs in a process of its own under
// CTest, so no other test sees the change.

#include <cstdlib>
#include <optional>
#include <string>

namespace quorvel {

namespace test_support {

class ScopedEnv {
public:
    /// `value` nullptr removes the variable.
    ScopedEnv(std::string name, const char* value)
        : name_(std::move(name))
    {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(std::string name, const std::string& value)
        : ScopedEnv(std::move(name), value.c_str())
    { }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace test_support

} // namespace quorvel
