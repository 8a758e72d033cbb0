// matches (one listing against criteria) and collect_matching.

#include "engine/criteria_matching.hpp"

#include "listing_builder.hpp"

#include <gtest/gtest.h>

namespace quorvel::engine {

using test_support::listing;

namespace {

// Bounds of a listing's quantity; either may be absent.
struct Quantity {
    std::optional<std::int64_t> min;
    std::optional<std::int64_t> max;
};

// Builds a listing of price 1000 whose quantity bounds are exactly the given ones; absent bounds
// are left empty.
Listing with_quantity(Quantity q)
{
    Listing l = listing("q", 1000);
    l.quantity_min = q.min;
    l.quantity_max = q.max;
    return l;
}

Listing titled(std::string title)
{
    Listing l = listing("t", 1000);
    l.title = std::move(title);
    return l;
}

// Builds a criterion on quantity. As the cases show, Lte tests the listing's minimum. Gte passes
// when the maximum, or without one the minimum, is at least n. Eq needs n inside min..max, or
// equal to a lone minimum. A listing with no quantity fails Lte and Gte.
records::MatchCriteria quantity(records::CmpOp op, std::int64_t n)
{
    records::MatchCriteria c;
    c.quantity = std::pair { op, n };
    return c;
}

// Include keywords are matched against the title only. Empty entries are ignored, so a list of
// only empty entries matches anything. Otherwise require_all decides whether one listed word or
// each of them must occur.
records::MatchCriteria include(std::vector<std::string> keywords, bool require_all)
{
    records::MatchCriteria c;
    c.include_keywords = std::move(keywords);
    c.require_all_keywords = require_all;
    return c;
}

} // namespace

TEST(matches, applies_every_criterion)
{
    // Price bounds are inclusive: 900 and 1100 pass, 899 and 1101 fail.
    records::MatchCriteria price;
    price.min_price = 900;
    price.max_price = 1100;

    records::MatchCriteria online;
    online.online_only = true;
    Listing online_yes = listing("o", 1);
    online_yes.online = true;
    Listing online_no = online_yes;
    online_no.online = false;
    // This listing is built without setting online, so its online state stays as listing() leaves
    // it; online_only rejects it just like an offline one.
    Listing online_unknown = listing("o", 1);

    records::MatchCriteria sellers;
    // Excluded sellers match as substrings: abc excludes xabcx but not ab c. The empty entry
    // excludes neither a listing without a seller nor the other names.
    sellers.exclude_sellers = { "", "abc" };
    Listing no_seller = listing("s", 1);
    Listing seller_xabcx = no_seller;
    seller_xabcx.seller = "xabcx";
    Listing seller_other = no_seller;
    seller_other.seller = "ab c";

    records::MatchCriteria excluded;
    // Excluded keywords are case-sensitive substrings of the title. The empty entry excludes
    // nothing, so the title with lower-case abc passes.
    excluded.exclude_keywords = { "ABC", "" };

    struct Case {
        const char* name;
        records::MatchCriteria criteria;
        Listing listing;
        bool expected;
    } cases[] = {
        { "no criteria", {}, listing("a", -5), true },
        { "at the maximum", price, listing("a", 1100), true },
        { "one won above the maximum", price, listing("a", 1101), false },
        { "at the minimum", price, listing("a", 900), true },
        { "one won below the minimum", price, listing("a", 899), false },

        { "lte: minimum below", quantity(records::CmpOp::Lte, 100), with_quantity({ 50, {} }),
            true },
        { "lte: minimum equal", quantity(records::CmpOp::Lte, 100), with_quantity({ 100, 500 }),
            true },
        { "lte: minimum above", quantity(records::CmpOp::Lte, 100), with_quantity({ 101, {} }),
            false },
        { "lte: only a maximum", quantity(records::CmpOp::Lte, 100), with_quantity({ {}, 50 }),
            false },
        { "lte: no quantity", quantity(records::CmpOp::Lte, 100), with_quantity({}), false },
        { "eq: minimum alone equal", quantity(records::CmpOp::Eq, 100), with_quantity({ 100, {} }),
            true },
        { "eq: inside the range", quantity(records::CmpOp::Eq, 100), with_quantity({ 100, 300 }),
            true },
        { "eq: at the range's top", quantity(records::CmpOp::Eq, 300), with_quantity({ 100, 300 }),
            true },
        { "eq: above the range", quantity(records::CmpOp::Eq, 301), with_quantity({ 100, 300 }),
            false },
        { "eq: minimum alone above", quantity(records::CmpOp::Eq, 100), with_quantity({ 150, {} }),
            false },
        { "eq: minimum alone below", quantity(records::CmpOp::Eq, 100), with_quantity({ 50, {} }),
            false },
        { "eq: only a maximum", quantity(records::CmpOp::Eq, 100), with_quantity({ {}, 100 }),
            false },
        { "gte: only a maximum", quantity(records::CmpOp::Gte, 100), with_quantity({ {}, 100 }),
            true },
        { "gte: only a minimum above", quantity(records::CmpOp::Gte, 100),
            with_quantity({ 120, {} }), true },
        { "gte: range below", quantity(records::CmpOp::Gte, 100), with_quantity({ 10, 99 }),
            false },
        { "gte: no quantity", quantity(records::CmpOp::Gte, 100), with_quantity({}), false },

        { "online only: online", online, online_yes, true },
        { "online only: offline", online, online_no, false },
        { "online only: unknown", online, online_unknown, false },
        { "offline passes without online only", {}, online_no, true },

        { "excluded seller: no seller", sellers, no_seller, true },
        { "excluded seller: inside the name", sellers, seller_xabcx, false },
        { "excluded seller: other name", sellers, seller_other, true },

        { "excluded keyword is case-sensitive", excluded, titled("abc 검"), true },
        { "excluded keyword present", excluded, titled("xABCx"), false },
        { "excluded keyword equal to the title", excluded, titled("ABC"), false },

        { "include: only empty entries", include({ "", "" }, false), titled("x"), true },
        { "include: only empty entries, all", include({ "", "" }, true), titled("x"), true },
        { "include any: present", include({ "", "검" }, false), titled("진 검"), true },
        { "include any: absent", include({ "", "검" }, false), titled("방패"), false },
        { "include all: present", include({ "", "검" }, true), titled("진 검"), true },
        { "include all: absent", include({ "", "검" }, true), titled("방패"), false },
        { "include any: one of two", include({ "검", "방패" }, false), titled("방패"), true },
        { "include all: one of two", include({ "검", "방패" }, true), titled("방패"), false },
        { "include all: both", include({ "검", "방패" }, true), titled("검+방패"), true },
        { "include: leading blank needs the blank", include({ " 검" }, false), titled("진검"),
            false },
        { "include: the title only", include({ "abc" }, false),
            [] {
                // Seller and extra both contain abc but the title does not, so the include keyword
                // fails.
                Listing l = titled("x");
                l.seller = "abc";
                l.extra = "abc";
                return l;
            }(),
            false },
    };
    // Keywords are used untrimmed: the keyword " 검" fails on 진검 because its blank is part of the
    // keyword.
    for (const auto& c : cases)
        EXPECT_EQ(matches(c.criteria, c.listing), c.expected) << c.name;
}

TEST(collect_matching, returns_references_into_the_input_in_page_order)
{
    records::MatchCriteria cheap;
    cheap.max_price = 1000;
    std::vector<Listing> page
        = { listing("a", 900), listing("b", 2000), listing("a", 1000), listing("c", 100) };

    // The results are pointers into page, in page order, so they stay valid only while page is
    // alive and not resized. Both listings with id a are kept, and the one at 1000 passes because
    // max_price is inclusive.
    auto matched = collect_matching(page, cheap);
    ASSERT_EQ(matched.size(), 3u);
    EXPECT_EQ(matched[0], &page[0]);
    EXPECT_EQ(matched[1], &page[2]); // a shared id stays a separate entry
    EXPECT_EQ(matched[2], &page[3]);

    records::MatchCriteria none;
    none.max_price = 10;
    // A limit no listing meets and an empty input both give an empty result.
    EXPECT_TRUE(collect_matching(page, none).empty());
    EXPECT_TRUE(collect_matching({}, cheap).empty());
}

} // namespace quorvel::engine
