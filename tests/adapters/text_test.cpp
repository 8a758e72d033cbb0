// Unicode white space and UTF-8 repair.

#include "adapters/text.hpp"

#include <gtest/gtest.h>

// trim_space strips ASCII and Unicode white space from both ends only; empty or all-space input
// gives empty text.
TEST(trim_space, removes_unicode_white_space_at_both_ends_only)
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
        EXPECT_EQ(trim_space(c.text), c.expected) << c.text;
}

// A run of white space, no-break spaces included, splits only once, so leading, trailing or
// repeated spaces never give an empty piece.
TEST(split_space, splits_at_runs_of_white_space)
{
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_space("onoffline on"), (V { "onoffline", "on" }));
    EXPECT_EQ(split_space("  a\u00a0\u00a0b\n"), (V { "a", "b" }));
    EXPECT_EQ(split_space(""), V {});
    EXPECT_EQ(split_space(" \t "), V {});
}
