#pragma once
// Errors are values: every fallible operation returns Result<T>, which holds
// either the value or an Error owning one message text.

#include <expected>
#include <fmt/format.h>
#include <string>
#include <utility>

class [[nodiscard]] Error {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}

    const std::string& message() const { return message_; }

private:
    std::string message_;
};

/// A value or an Error. It is std::expected itself with one addition: it is
/// [[nodiscard]], so a call whose Result is dropped (a failed Result<void>
/// above all) is a compiler warning, not a silent loss.
template <class T> class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using Base = std::expected<T, Error>;
    using Base::Base;
    Result() = default;
    Result(const Base& other)
        : Base(other)
    { }
    Result(Base&& other)
        : Base(std::move(other))
    { }
};

/// The failure value of any Result<T>: `return fail("…");`.
inline std::unexpected<Error> fail(std::string message)
{
    return std::unexpected<Error>(Error(std::move(message)));
}

/// A failure whose message is formatted: `return fail_fmt("렌더 실패: {}", why);`.
template <class... Args>
std::unexpected<Error> fail_fmt(fmt::format_string<Args...> fmt, Args&&... args)
{
    return fail(fmt::format(fmt, std::forward<Args>(args)...));
}

/// Evaluates a Result; on failure returns its error from the enclosing
/// function, otherwise yields the value.
#define TRY(expression)                                                        \
    __extension__({                                                            \
        auto _try_result = (expression);                                       \
        if (!_try_result) [[unlikely]]                                         \
            return std::unexpected<Error>(std::move(_try_result).error());     \
        std::move(_try_result).value();                                        \
    })

/// Like TRY, for a Result<void>.
#define TRY_VOID(expression)                                                   \
    do {                                                                       \
        auto _try_result = (expression);                                       \
        if (!_try_result) [[unlikely]]                                         \
            return std::unexpected<Error>(std::move(_try_result).error());     \
    } while (0)
