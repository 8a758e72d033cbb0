// The checks of the form's texts: the URL, the limit price and the quantity.

#include "app/form_model/watch_form_validation.hpp"
#include "support/expect_error.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel::app::form_model {

// The rows fix the order of checks. A blank text, tabs and newlines included, fails first even
// with has_path true. A host other than barotem fails next. Only then does has_path false fail a
// supported URL. Success returns the URL trimmed at both ends.
TEST(validate_form_url, checks_blank_then_site_then_path)
{
    struct Case {
        bool has_path;
        const char* url;
        std::string expected; // the trimmed URL or the error
        bool ok;
    } cases[] = {
        { true, "  \t ", "URL을 입력하세요.", false },
        { false, "", "URL을 입력하세요.", false },
        { false, "https://example.org/list", "지원하지 않는 거래소 URL입니다(바로템 등).", false },
        { false, " https://www.barotem.com/x ", "설정 경로를 찾을 수 없습니다.", false },
        { true, " https://www.barotem.com/x\n", "https://www.barotem.com/x", true },
    };
    for (const auto& c : cases) {
        auto result = validate_form_url(c.has_path, c.url);
        if (c.ok) {
            ASSERT_OK(result) << c.url;
            EXPECT_EQ(*result, c.expected) << c.url;
        } else {
            EXPECT_ERROR(result, c.expected) << c.url;
        }
    }
}

// Commas are dropped anywhere and outer spaces trimmed before one optional sign and decimal digits
// are read, so "-9,223,372,036,854,775,808" reaches the int64 minimum. Text left empty by this,
// like " , ,", means no limit rather than an error. A lone or doubled sign, an inner space, an
// exponent, or one past either int64 end gives the one limit-price message.
TEST(validate_limit_price, reads_a_signed_64_bit_decimal_without_commas_or_nothing)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* text;
        std::optional<std::int64_t> limit;
        bool ok;
    } cases[] = {
        { "1,000", 1000, true },
        { " +7 ", 7, true },
        { "-5", -5, true },
        { "9223372036854775807", max, true },
        { "-9,223,372,036,854,775,808", min, true },
        { "", std::nullopt, true },
        { " , ,", std::nullopt, true },
        { "+", {}, false },
        { "-", {}, false },
        { "--1", {}, false },
        { "1 000", {}, false },
        { "9223372036854775808", {}, false },
        { "-9223372036854775809", {}, false },
        { "1e3", {}, false },
    };
    for (const auto& c : cases) {
        auto result = validate_limit_price(c.text);
        if (c.ok) {
            ASSERT_OK(result) << c.text;
            EXPECT_EQ(*result, c.limit) << c.text;
        } else {
            EXPECT_ERROR(result, "지정가는 숫자여야 합니다.") << c.text;
        }
    }
}

// The comma in " 1,5 " is a dropped separator, not a decimal point, so the result is 15. Unlike
// the limit, an empty or comma-only text fails, and a 20-digit value fails as out of range.
TEST(validate_quantity, reads_like_the_limit_but_an_empty_text_fails)
{
    auto amount = validate_quantity(" 1,5 ");
    ASSERT_OK(amount);
    EXPECT_EQ(*amount, 15);
    for (const char* text : { "", " , ", "x", "1.5", "99999999999999999999" })
        EXPECT_ERROR(validate_quantity(text), "수량은 숫자여야 합니다.") << text;
}

} // namespace quorvel::app::form_model
