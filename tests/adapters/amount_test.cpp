// Amount parsing and the price and amount patterns.

#include "adapters/amount.hpp"
#include "adapters/barotem_patterns.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quorvel::adapters {

using std::nullopt;

// Every character that is not an ASCII digit is dropped and the rest parsed; no digits left or a
// value above INT64_MAX gives none, while leading zeros are harmless.
TEST(parse_digits_i64, keeps_only_ascii_digits_within_range)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        { "1,250", 1250 }, { ",", nullopt }, { "", nullopt }, { "12a3", 123 }, { " 1 2 ", 12 },
        { "99999999999999999999", nullopt }, { "9223372036854775807", INT64_MAX },
        { "9223372036854775808", nullopt }, { "0000000000000000000000042", 42 },
        { "１２", nullopt }, // full-width digits are not ASCII digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_digits_i64(c.text), c.expected) << c.text;
}

// Reads only the ASCII digits right before the first occurrence of the unit. A space or another
// character in between ("100 만", "5천만"), a first unit with no digits ("만 5만") or an overflow gives
// none.
TEST(amount_before_unit, reads_the_digit_run_right_before_the_first_unit)
{
    struct Case {
        const char* text;
        char32_t unit;
        std::optional<std::int64_t> expected;
    } cases[] = {
        { "최소 구매 10만", U'만', 10 },
        { "a12b345만 7만", U'만', 345 },
        { "100 만", U'만', nullopt },
        { "만 5만", U'만', nullopt }, // only the first unit counts
        { "5천만", U'만', nullopt },
        { "3억개", U'억', 3 },
        { "없음", U'만', nullopt },
        { "99999999999999999999만", U'만', nullopt },
        { "7x", U'x', 7 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(amount_before_unit(c.text, c.unit), c.expected) << c.text;
}

// The result is in units of 만: the number before 억 times 10,000 plus the number before 만, wherever
// each stands, so "5만 1억" gives 10,000 + 5 = 10,005.
TEST(parse_eok_man_amount, combines_eok_and_man_in_units_of_man)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        { "1억5000만", 15000 },
        { "1억", 10000 },
        { "2억 5000만", 25000 },
        { "5,000만", 5000 },
        { "1,000만", 1000 },
        { "5천만", nullopt },
        { "100 만", nullopt },
        { "최소 구매 10만", 10 },
        { "3억개", 30000 },
        { "5만 1억", 10005 },
        { "수량 없음", nullopt },
        { "억 5만", 5 }, // a 억 without its number leaves the 만 number
        { "0만", 0 },
        // Beyond int64 the sum wraps around instead of being undefined.
        { "922337203685477억5807만", INT64_MAX },
        { "922337203685477억5808만", INT64_MIN },
        { "1000000000000000억", -8446744073709551616 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_eok_man_amount(c.text), c.expected) << c.text;
}

// Each AMOUNT_RE match is converted on its own and kept only when above zero, so "1억 5000만" with a
// space yields two amounts while "1억5000만" yields one, and "0억" is dropped.
TEST(title_amounts, converts_every_amount_above_zero)
{
    struct Case {
        const char* text;
        std::vector<std::int64_t> expected;
    } cases[] = {
        { "아데나 1억 5000만 판매", { 10000, 5000 } },
        { "1억5000만", { 15000 } },
        { "0만", {} },
        { "3억 2,000만 0억 7만", { 30000, 2000, 7 } },
        { "억만", {} }, // matches the first alternative but converts to nothing
        { "판매합니다", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(title_amounts(c.text), c.expected) << c.text;
}

// Stops at the first non-digit, so "1.6.1" gives only "1"; no leading digit gives an empty string.
TEST(leading_digits, takes_the_digits_at_the_start)
{
    EXPECT_EQ(leading_digits("12abc"), "12");
    EXPECT_EQ(leading_digits("abc"), "");
    EXPECT_EQ(leading_digits("1.6.1"), "1");
    EXPECT_EQ(leading_digits(""), "");
}

// Each pattern takes its first match in the text, and the white space between its pieces may be
// tab, newline, no-break or ideographic space; a lone "," still counts as a WON_RE amount.
TEST(price_patterns, match_first_and_take_unicode_white_space)
{
    struct Case {
        const Regex& pattern;
        const char* text;
        std::optional<std::string> group1;
    } cases[] = {
        { UNIT_PRICE_RE, "백만당 12,000 원", "12,000" },
        { UNIT_PRICE_RE, "만 당 100원", nullopt },
        { UNIT_PRICE_RE, "13,000원 만당 1,250원", "1,250" },
        { UNIT_PRICE_RE, "만당\u00a01,250\u3000원", "1,250" },
        { UNIT_PRICE_RE, "천만당\t\n900원", "900" },
        { WON_RE, "가격: 1,000원, 수수료 50원", "1,000" },
        { WON_RE, "1,250\u00a0원", "1,250" },
        { WON_RE, ",원", "," },
        { WON_RE, "１,０００원", nullopt }, // full-width digits are not in [0-9]
        { WON_RE, "가격 미정", nullopt },
    };
    for (const auto& c : cases) {
        auto match = c.pattern.find(c.text);
        // ASSERT_EQ ends the whole test on a mismatch, so group(1) is never read from a missing
        // match; later cases are then not run.
        ASSERT_EQ(match.has_value(), c.group1.has_value()) << c.text;
        if (match) {
            EXPECT_EQ(match->group(1), *c.group1) << c.text;
        }
    }
}

// One ill-formed byte makes the whole text unmatched, though the same text without it matches.
TEST(price_patterns, ill_formed_utf8_never_matches)
{
    EXPECT_FALSE(WON_RE.find("1,000\xff원").has_value());
    EXPECT_TRUE(WON_RE.find("1,000원").has_value());
}

// Eight threads each run 200 searches with both patterns, racing on their first use.
TEST(price_patterns, compile_once_and_match_from_several_threads)
{
    // Each pattern's first use may come from any thread at the same moment.
    std::vector<std::thread> threads;
    // Each thread counts only into its own slot, so the counters need no lock; they are read after
    // every join.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&ok, t] {
            for (int i = 0; i < 200; ++i) {
                auto a = AMOUNT_RE.find("아데나 1억5000만");
                auto w = WON_RE.find("가격 1,250원");
                if (a && a->group(0) == "1억5000만" && w && w->group(1) == "1,250")
                    ++ok[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Every thread must have seen all 200 of its searches match with the expected groups.
    for (int n : ok)
        EXPECT_EQ(n, 200);
}

} // namespace quorvel::adapters
