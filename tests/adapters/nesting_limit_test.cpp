/*
 * Checks nesting_cuts, which scans raw HTML text and returns half-open byte ranges of elements
 * opened deeper than a given depth, and checks that parsing with those cuts keeps whole pages
 * usable. The first test feeds markup whose elements a browser closes on its own, or which opens
 * nothing, and compares the exact ranges. The second parses sloppy pages through the barotem
 * adapter and counts the rows it gets back. The third parses a huge pile of open divs and expects
 * at most html::kMaxNesting of them, with the content after the pile gone.
 */
#include "adapters/barotem.hpp"
#include "adapters/html.hpp"
#include "adapters/nesting_limit.hpp"

#include <gtest/gtest.h>

namespace quorvel::adapters {

using html::nesting_cuts;
using html::SourceRange;

// Returns count copies of piece joined; count 0 or below gives an empty string.
static std::string repeat(std::string_view piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

TEST(nesting_cuts, count_only_what_stays_open)
{
    struct Case {
        const char* name;
        std::string source;
        std::size_t max_depth;
        std::vector<SourceRange> expected;
    } cases[] = {
        { "balanced elements", repeat("<div><span>x</span></div>", 100), 2, {} },
        { "one level too deep, never closed", "<div><div><div>", 2, { { 10, 15 } } },
        { "too deep, then closed: the rest is kept", "<div><div><div>x</div></div><p>", 2,
            { { 10, 22 } } },
        { "void elements", repeat("<br><img src=x><input/><col>", 50), 1, {} },
        { "self-closing tags open nothing only inside svg",
            "<svg>" + repeat("<path/>", 20) + "</svg>", 1, {} },
        { "self-closing tags of HTML elements open them", repeat("<div/>", 3), 2, { { 12, 18 } } },
        { "unclosed list items close each other", "<ul>" + repeat("<li>a", 100) + "</ul>", 3, {} },
        { "unclosed table cells and rows", "<table>" + repeat("<tr><td>a<td>b", 50) + "</table>", 4,
            {} },
        { "end tags in other case", repeat("<DIV></div>", 30), 1, {} },
        { "an end tag without its element closes nothing", repeat("<div></span>", 5), 3,
            { { 36, 60 } } },
        { "an inline end tag stops at a block", repeat("<span><div></span>", 3), 4,
            { { 36, 54 } } },
        { "a block end tag closes the inline elements inside it",
            repeat("<div>" + repeat("<span>", 9) + "x</div>", 100), 10, {} },
        { "a new paragraph closes the open one and what is inside it", repeat("<p><span>note", 100),
            2, {} },
        { "a new link closes the open one", repeat("<a href=x><b>row", 100), 2, {} },
        { "a button keeps the paragraph around it open", "<p><button><div><div>", 3,
            { { 16, 21 } } },
        { "quoted attribute values may hold '>'", repeat("<div title=\"a>b\"></div>", 10), 1, {} },
        { "comments are skipped", "<!--" + repeat("<div>", 10) + "-->", 1, {} },
        { "doctype and bogus comments are skipped", "<!DOCTYPE html></ ><?x?><div>", 1, {} },
        { "script text is skipped", "<script>" + repeat("if (i<n) {", 20) + "</SCRIPT><div>", 1,
            {} },
        { "text with lone less-than signs", repeat("a < b <3 <", 20), 0, {} },
        { "unterminated tag ends the scan", "<div><div", 1, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "<div><div><div>" with depth 2: the third div opens at byte 10 and its tag ends at 15,
        // so the cut is {10, 15}. When the deep element is closed again, as in "<div>x</div>" from
        // byte 10, the cut runs through its end tag to 22; when it never closes, as in
        // "<div></span>" repeated, it runs to the end of the text, 60.
        auto cuts = nesting_cuts(c.source, c.max_depth);
        // ASSERT stops before the index loop can read past a shorter expected list.
        ASSERT_EQ(cuts.size(), c.expected.size());
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            EXPECT_EQ(cuts[k].begin, c.expected[k].begin);
            EXPECT_EQ(cuts[k].end, c.expected[k].end);
        }
    }
}

// Pages that a browser keeps shallow lose none of their rows: Chromium's
// --dump-dom finds every row of each of them.
TEST(nesting_cuts, sloppy_markup_before_and_between_rows_loses_no_listing)
{
    // A complete row with a price, so every row that survives the cut becomes one listing.
    auto row = [](int n) {
        return "<a class=\"newlists_goods_content\" id=\"r" + std::to_string(n)
            + "\"><h3>1,000원</h3></a>";
    };
    auto rows = [&](int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += row(i);
        return out;
    };
    // Every row is left open, so each new anchor must close the one before it for all 5000 to be
    // found.
    std::string unclosed_rows;
    for (int i = 0; i < 5000; ++i)
        unclosed_rows += "<a class=\"newlists_goods_content\" id=\"u" + std::to_string(i)
            + "\"><h3>1,000원</h3>";
    std::string rows_after_spans;
    for (int i = 0; i < 1000; ++i)
        rows_after_spans += "<div>" + repeat("<span>", 9) + "</div>" + row(i);
    struct Case {
        const char* name;
        std::string page;
        std::size_t rows;
    } cases[] = {
        { "divs holding unclosed spans",
            repeat("<div>" + repeat("<span>", 9) + "x</div>", 500) + rows(3), 3 },
        { "paragraphs holding unclosed spans", repeat("<p><span>note", 2100) + rows(3), 3 },
        { "too deep, then closed again", repeat("<div>", 5000) + repeat("</div>", 5000) + rows(10),
            10 },
        { "rows without their end tag", unclosed_rows, 5000 },
        { "unclosed spans before every row", rows_after_spans, 1000 },
    };
    for (const auto& c : cases) {
        // A listing count below c.rows means the cut, or the parser, lost rows that come after the
        // sloppy markup.
        auto listings = barotem_adapter().parse_listings(c.page, "https://host.example/");
        ASSERT_TRUE(listings.has_value()) << c.name;
        EXPECT_EQ(listings->size(), c.rows) << c.name;
    }
}

TEST(nesting_cuts, a_huge_pile_of_open_elements_parses_up_to_the_limit)
{
    // Without the cut the parser needs about a minute for this megabyte.
    std::string page = "<p id=first>kept</p>" + repeat("<div>", 200000) + "<p id=late>lost</p>";
    // The first paragraph comes before the pile and survives; the late one comes after the depth
    // limit and is cut away with the divs above it.
    auto document = html::Document::parse(page);
    ASSERT_TRUE(document.has_value());
    auto first = document->compile("#first");
    auto late = document->compile("#late");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(late.has_value());
    auto found = document->select(*first);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text(), "kept");
    EXPECT_TRUE(document->select(*late).empty());
    // Exactly html::kMaxNesting divs survive the cut out of the 200000 opened.
    EXPECT_EQ(document->select(*document->compile("div")).size(), html::kMaxNesting);
}

} // namespace quorvel::adapters
