#pragma once
// Errors are values: every fallible operation returns Result<T>, which holds
// either the value or an Error owning one message text and, where a caller
// acts on it, the kind of failure.

#include <expected>
#include <fmt/core.h>
#include <string>
#include <utility>

namespace quorvel {

/// What a caller can tell apart about a failure beyond its text. Only kinds
/// some caller acts on belong here; every other failure is Other.
enum class ErrorKind {
    Other,
    /// What was looked for is not there: no browser is installed.
    NotFound,
    /// An HTTP answer had begun (status and headers arrived) and reading its
    /// body then failed; a failure before that is Other.
    BodyFailed,
    /// The tray's icon image could not be made; the tray itself is Other.
    IconImage,
    /// The browser answered, and what it opened is not the page: a
    /// navigation error, an error status, a download. Another browser would
    /// be given the same answer, so a render that fails this way is final.
    PageFailed,
};

class [[nodiscard]] Error {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    Error(ErrorKind kind, std::string message)
        : message_(std::move(message))
        , kind_(kind)
    { }

    const std::string& message() const { return message_; }
    ErrorKind kind() const { return kind_; }

private:
    std::string message_;
    ErrorKind kind_ = ErrorKind::Other;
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

/// The failure value of a given kind: `return fail(ErrorKind::NotFound, "…");`.
inline std::unexpected<Error> fail(ErrorKind kind, std::string message)
{
    return std::unexpected<Error>(Error(kind, std::move(message)));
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

} // namespace quorvel
