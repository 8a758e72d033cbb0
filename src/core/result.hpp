#pragma once
// Errors are values: every fallible operation returns Result<T>, which holds
// either the value or an Error owning one message text and, where a caller
// acts on it, the kind of failure, the system error number and the HTTP
// status behind it. The platform layer returns these too.

#include <cstring>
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
    /// A lock was not taken because another open of its file holds it.
    LockHeld,
    /// A creating open made no file: nothing is at the path and its folder
    /// is not writable (or missing), or the file system is read-only.
    NotCreated,
    /// No HTTP handle could be made (the library ran out of memory).
    HttpNoHandle,
    /// An HTTP body grew beyond its size limit.
    BodyTooLarge,
    /// The receiver of an HTTP body refused a piece of it.
    BodyRefused,
    /// Memory ran out while an HTTP body was kept.
    OutOfMemory,
    /// A stop request ended the work.
    Stopped,
    /// The time limit ran out.
    TimedOut,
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

    /// The system's error number behind the failure, 0 when there is none.
    int sys_errno() const { return sys_errno_; }
    /// The HTTP status of the answer behind the failure, 0 when no status
    /// line arrived or the failure was no HTTP request.
    long http_status() const { return http_status_; }

    /// This error, carrying the system error number `code`.
    Error with_errno(int code) &&
    {
        sys_errno_ = code;
        return std::move(*this);
    }
    /// This error, carrying the HTTP status `status`.
    Error with_http_status(long status) &&
    {
        http_status_ = status;
        return std::move(*this);
    }

private:
    std::string message_;
    ErrorKind kind_ = ErrorKind::Other;
    int sys_errno_ = 0;
    long http_status_ = 0;
};

/// The error of a system error number, which it carries, with the system's
/// message: "No such file or directory (os error 2)".
inline Error os_error(int code)
{
    return Error(fmt::format("{} (os error {})", std::strerror(code), code)).with_errno(code);
}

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
