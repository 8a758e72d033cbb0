#pragma once
// Sets or removes an environment variable for the life of the object. Each
// test runs in a process of its own under CTest.

#include <cstdlib>
#include <optional>
#include <string>

namespace update_test {

class ScopedEnv {
public:
    /// `value` nullptr removes the variable.
    ScopedEnv(const char* name, const char* value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace update_test
