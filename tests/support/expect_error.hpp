/*
 * Provides gtest predicate-formatters for values with has_value() and error().message(), in the
 * way std::expected is used. Each formatter returns AssertionSuccess, or an AssertionFailure
 * naming the expression's text and the message that came. The macros below pass the stringized
 * arguments as the *_expr parameters through EXPECT_PRED_FORMAT1/2. Exact and prefix checks share
 * result_fails_with, and matcher checks cast the matcher to one on const std::string&.
 */
#pragma once
// Assertions on Result values (and other std::expected values whose error has
// a message()): the failure output shows the message that came, so a test
// need not spell out `.error().message()`.
//   EXPECT_ERROR(result, "설정 읽기 실패: …");       failed with exactly that text
//   EXPECT_ERROR_STARTS_WITH(result, "설정 읽기 실패: ");
//   EXPECT_ERROR_THAT(result, testing::HasSubstr("바이트 14"));   any string matcher
//   ASSERT_OK(result);                                holds a value

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorvel {

namespace test_support {

template <class R> std::string error_text_of(const R& result)
{
    // Copying into std::string accepts any message() return type that a std::string can be built
    // from.
    return std::string(result.error().message());
}

template <class R>
testing::AssertionResult result_fails_with(const char* result_expr, const char* text_expr,
    const R& result, std::string_view text, bool whole)
{
    // A result that holds a value fails outright, since there is no message to compare.
    if (result.has_value())
        return testing::AssertionFailure() << result_expr << " holds a value; expected the error "
                                           << text_expr << " (\"" << text << "\")";
    std::string message = error_text_of(result);
    // When whole is true this is exact equality; otherwise it is a prefix match, so an empty text
    // accepts any error.
    if (whole ? message == text : message.starts_with(text))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
        << result_expr << " failed with \"" << message << "\"\n"
        << (whole ? "expected the error " : "expected an error starting with ") << text_expr
        << " (\"" << text << "\")";
}

template <class R>
testing::AssertionResult result_is_error(
    const char* result_expr, const char* text_expr, const R& result, std::string_view text)
{
    // This fixes whole to true and keeps the four-argument shape EXPECT_PRED_FORMAT2 calls.
    return result_fails_with(result_expr, text_expr, result, text, true);
}

template <class R>
testing::AssertionResult result_error_starts_with(
    const char* result_expr, const char* text_expr, const R& result, std::string_view text)
{
    // The same shape as above, with whole fixed to false for a prefix match.
    return result_fails_with(result_expr, text_expr, result, text, false);
}

template <class R, class M>
testing::AssertionResult result_error_matches(
    const char* result_expr, const char* matcher_expr, const R& result, const M& matcher)
{
    if (result.has_value())
        return testing::AssertionFailure() << result_expr << " holds a value; expected an error that "
                                           << matcher_expr;
    std::string message = error_text_of(result);
    // SafeMatcherCast turns a polymorphic matcher such as HasSubstr, or a plain string, into a
    // Matcher<const std::string&>, and rejects lossy conversions at compile time.
    const auto text_matcher = testing::SafeMatcherCast<const std::string&>(matcher);
    if (text_matcher.Matches(message))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << result_expr << " failed with \"" << message << "\"\n"
                                       << "expected an error that "
                                       << testing::DescribeMatcher<const std::string&>(text_matcher);
}

template <class R> testing::AssertionResult result_is_ok(const char* result_expr, const R& result)
{
    // On failure the output names the error message instead of just "false".
    if (result.has_value())
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
        << result_expr << " failed with \"" << error_text_of(result) << "\"";
}

} // namespace test_support

// The ASSERT_ forms return from the test function on failure; the EXPECT_ forms record the failure
// and go on.
#define EXPECT_ERROR(result, text)                                                                 \
    EXPECT_PRED_FORMAT2(::quorvel::test_support::result_is_error, result, text)
#define ASSERT_ERROR(result, text)                                                                 \
    ASSERT_PRED_FORMAT2(::quorvel::test_support::result_is_error, result, text)
#define EXPECT_ERROR_STARTS_WITH(result, text)                                                     \
    EXPECT_PRED_FORMAT2(::quorvel::test_support::result_error_starts_with, result, text)
#define EXPECT_ERROR_THAT(result, matcher)                                                         \
    EXPECT_PRED_FORMAT2(::quorvel::test_support::result_error_matches, result, matcher)
#define EXPECT_OK(result) EXPECT_PRED_FORMAT1(::quorvel::test_support::result_is_ok, result)
#define ASSERT_OK(result) ASSERT_PRED_FORMAT1(::quorvel::test_support::result_is_ok, result)

} // namespace quorvel
