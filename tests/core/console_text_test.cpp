#include "core/console_text.hpp"

#include <gtest/gtest.h>

namespace quorvel {

TEST(console_safe, control_characters_become_visible_escapes)
{
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        { "plain 제목 1만", "plain 제목 1만" },
        { "a\nb", "a\\nb" },
        { "a\r\nb\tc", "a\\r\\nb\\tc" },
        { "\x1b]0;title\x07", "\\x1b]0;title\\x07" },
        { "\x1b[31mred", "\\x1b[31mred" },
        { std::string_view("nul\0x", 5), "nul\\x00x" },
        { "del\x7f", "del\\x7f" },
        { "c1\xc2\x9b" "31m", "c1\\u009b31m" },
        { "nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok" },
        { "cut\xc2", "cut\xc2" },
        { "bad\xff", "bad\xff" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(console_safe(c.input), c.expected) << c.input;
}

// An override in a title would show the rest of the line reversed on the
// terminal ("1000원" read as "원0001"), or make it read as something else.
TEST(console_safe, bidirectional_controls_become_visible_escapes)
{
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        { "a\u202Eb", "a\\u202eb" },
        { "\u202A\u202B\u202C\u202D", "\\u202a\\u202b\\u202c\\u202d" },
        { "\u2066x\u2067y\u2068z\u2069", "\\u2066x\\u2067y\\u2068z\\u2069" },
        { "\u200E1000\u200F\u061C", "\\u200e1000\\u200f\\u061c" },
        { "검\u202E000,001 원", "검\\u202e000,001 원" },
        // Neighbours of the controls are ordinary text.
        { "\u202F\u2065\u206A\u2010\u061B\u061D", "\u202F\u2065\u206A\u2010\u061B\u061D" },
        // A sequence cut short is copied as it is.
        { "cut\xe2\x80", "cut\xe2\x80" },
        { "cut\xd8", "cut\xd8" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(console_safe(c.input), c.expected) << c.expected;
}

// A line or paragraph separator would break an "[alert]" line in two on
// some terminals; the zero-width characters hide text or make two titles
// look alike.
TEST(console_safe, separators_and_zero_width_characters_become_visible_escapes)
{
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        { "a\u2028[alert] b\u2029c", "a\\u2028[alert] b\\u2029c" },
        { "x\u200By\u200Cz\u200D!", "x\\u200by\\u200cz\\u200d!" },
        { "\u2060w\uFEFF", "\\u2060w\\ufeff" },
        // Their neighbours are ordinary text.
        { "\u200A\u2010\u2027\u202F\u205F\uFEFE\uFF01",
            "\u200A\u2010\u2027\u202F\u205F\uFEFE\uFF01" },
        { "cut\xef\xbb", "cut\xef\xbb" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(console_safe(c.input), c.expected) << c.expected;
}

TEST(without_control_chars, keeps_line_feeds_tabs_and_text_and_drops_the_rest)
{
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        { "plain 제목 1만", "plain 제목 1만" },
        { "line 1\nline 2\tend", "line 1\nline 2\tend" },
        { "\x1b]0;title\x07\x1b[31mred\r", "]0;title[31mred" },
        { std::string_view("nul\0x\x01\x1f", 7), "nulx" },
        { "del\x7f", "del" },
        { "c1\xc2\x9b"
          "31m\xc2\x80",
            "c131m" },
        { "nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok" },
        { "non\xef\xbf\xbe"
          "char\xef\xbf\xbf",
            "nonchar" },
        { "replacement\xef\xbf\xbd", "replacement\xef\xbf\xbd" },
        { "bad\xff"
          "byte",
            "bad\xef\xbf\xbd"
            "byte" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(without_control_chars(c.input), c.expected) << console_safe(c.input);
}

} // namespace quorvel
