/*
 * Checks the fixed layout of format_listing_line: the price is right-aligned before 원, the
 * quantity shows as a range, a single value or - in a padded column, and the extra appears in
 * brackets or as [-], followed by the title. Values wider than a field push the rest of the line
 * right instead of being cut. Control characters in the extra and title are written as backslash
 * escapes.
 */
#include "cli/listing_line.hpp"

#include <gtest/gtest.h>

namespace quorvel::cli {

TEST(format_listing_line, aligns_price_and_quantity_by_characters)
{
    struct Case {
        std::int64_t price;
        std::optional<std::int64_t> min, max;
        std::optional<std::string> extra;
        std::string title;
        std::string line;
    };
    const Case cases[] = {
        { 980, 10, 50, std::nullopt, "abc", "   980원  10~50만     [-]  abc" },
        { 980, 10, 10, "즉시", "abc", "   980원  10만        [즉시]  abc" },
        { 980, std::nullopt, 30, std::nullopt, "abc", "   980원  -          [-]  abc" },
        { 12345678, 1000000, 2000000, std::nullopt, "긴 값",
            "12345678원  1000000~2000000만 [-]  긴 값" },
        { 5, std::nullopt, std::nullopt, "a\x1b[2J", "b\nc",
            "     5원  -          [a\\x1b[2J]  b\\nc" },
    };
    for (const auto& c : cases) {
        Listing l;
        l.unit_price = c.price;
        l.quantity_min = c.min;
        l.quantity_max = c.max;
        l.extra = c.extra;
        l.title = c.title;
        EXPECT_EQ(format_listing_line(l), c.line);
    }
}

} // namespace quorvel::cli
