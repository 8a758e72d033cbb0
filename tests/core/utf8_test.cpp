#include "core/text.hpp"

#include <gtest/gtest.h>

namespace quorvel {

// One U+FFFD per maximal ill-formed subsequence: a cut-short sequence whose
// bytes so far are a valid start counts once; a byte that cannot start or
// continue one counts alone.
TEST(to_valid_utf8, replaces_each_maximal_ill_formed_subsequence_once)
{
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        { "아데나 1원", "아데나 1원" },
        { "a\xff"
          "b",
            "a\ufffd"
            "b" },
        { "\xc0\xaf", "\ufffd\ufffd" }, // overlong
        { "\xe0\x80\xaf", "\ufffd\ufffd\ufffd" }, // overlong three-byte form
        { "\xed\xa0\x80", "\ufffd\ufffd\ufffd" }, // surrogate
        { "\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd" }, // above U+10FFFF
        { "\xea\xb0", "\ufffd" }, // cut short at the end
        { "\xea\xb0"
          "x",
            "\ufffd"
            "x" }, // cut short before ASCII
        { "\xf0\x9f\x98\xea\xb0\x80", "\ufffd가" }, // cut short before a whole character
        { "\x80\x80", "\ufffd\ufffd" }, // lone continuation bytes
        { std::string("\0x", 2), std::string("\0x", 2) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_valid_utf8(c.text), c.expected) << testing::PrintToString(c.text);
}

} // namespace quorvel
