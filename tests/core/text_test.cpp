// The two trimming rules, splitting at white space, and hexadecimal digits.

#include "core/text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace quorvel {

TEST(trim_unicode_space, removes_unicode_white_space_at_both_ends_only)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        { "  즉시  ", "즉시" }, { "\u00a0\u3000\t\r\n 아데나 팝니다\u2003\u202f", "아데나 팝니다" },
        { "", "" }, { " \u00a0 ", "" }, { "a", "a" },
        { "\u200b아\u200b", "\u200b아\u200b" }, // a zero-width space is not white space
    };
    for (const auto& c : cases)
        EXPECT_EQ(trim_unicode_space(c.text), c.expected) << c.text;
}

TEST(split_unicode_space, splits_at_runs_of_white_space)
{
    using V = std::vector<std::string_view>;
    // Only white space separates pieces, so onoffline stays one word.
    EXPECT_EQ(split_unicode_space("onoffline on"), (V { "onoffline", "on" }));
    // A run of two no-break spaces is one separator, and white space at either end yields no empty
    // piece. Empty or all-blank text gives no pieces.
    EXPECT_EQ(split_unicode_space("  a\u00a0\u00a0b\n"), (V { "a", "b" }));
    EXPECT_EQ(split_unicode_space(""), V {});
    EXPECT_EQ(split_unicode_space(" \t "), V {});
}

// The two rules agree on ASCII blanks and differ on every other kind of white
// space, which only the Unicode rule removes.
TEST(trim_ascii_space, removes_only_ascii_blanks)
{
    // Each row holds the input, the result of trim_ascii_space and the result of
    // trim_unicode_space. For example, a leading no-break space survives the ASCII rule but not
    // the Unicode one.
    struct Case {
        const char* text;
        const char* ascii;
        const char* unicode;
    } cases[] = {
        { " \t\r\n\v\f1.2.3\n", "1.2.3", "1.2.3" },
        { "\u00a0"
          "00ff",
            "\u00a0"
            "00ff",
            "00ff" },
        { "abc\u3000", "abc\u3000", "abc" },
        { " \u2003 x \u2003 ", "\u2003 x \u2003", "x" },
        { "", "", "" },
        { "   ", "", "" },
        { "a b", "a b", "a b" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_ascii_space(c.text), c.ascii) << c.text;
        EXPECT_EQ(trim_unicode_space(c.text), c.unicode) << c.text;
    }
}

TEST(trim_unicode_space, leaves_broken_utf8_in_place)
{
    // Trimming stops at the cut-short sequence E3 80 and keeps it, removing only the ASCII spaces
    // around it.
    EXPECT_EQ(trim_unicode_space(" \xe3\x80 "), "\xe3\x80");
    EXPECT_EQ(trim_unicode_space("\xa0x\xa0"), "\xa0x\xa0"); // a bare 0xA0 byte is no space
}

TEST(to_hex_lower, two_lower_case_digits_per_byte)
{
    std::array<std::uint8_t, 4> bytes { 0x00, 0x0f, 0xa0, 0xff };
    // 0x0f gives 0f, so a leading zero is kept and four bytes always give eight digits.
    EXPECT_EQ(to_hex_lower(bytes), "000fa0ff");
    EXPECT_EQ(to_hex_lower({}), "");
}

TEST(parse_hex_bytes, pairs_of_digits_in_either_case_and_nothing_else)
{
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* text;
        // An empty text is an empty byte list, not a rejection. An odd digit count, a non-digit,
        // or any white space gives nullopt.
        std::optional<Bytes> bytes;
    } cases[] = {
        { "", Bytes {} },
        { "00fF", Bytes { 0x00, 0xff } },
        { "AbCd", Bytes { 0xab, 0xcd } },
        { "abc", std::nullopt },
        { "0g", std::nullopt },
        { " 00", std::nullopt }, // nothing is trimmed
        { "\u00a0"
          "0",
            std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_hex_bytes(c.text), c.bytes) << c.text;
}

TEST(percent_encode, upper_case_digits_for_every_reserved_byte)
{
    EXPECT_EQ(percent_encode("a-b.c_d~e"), "a-b.c_d~e");
    // Digits and the dot pass through. The space, each of the three UTF-8 bytes of 가 and the slash
    // become %XX with upper-case hex digits.
    EXPECT_EQ(percent_encode("1.0 가/"), "1.0%20%EA%B0%80%2F");
}

} // namespace quorvel
