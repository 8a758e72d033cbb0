#include "adapters/html.hpp"
#include "adapters/nesting_limit.hpp"

#include <gtest/gtest.h>

using html::nesting_cut;

static std::string repeat(std::string_view piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

TEST(nesting_cut, counts_only_what_stays_open)
{
    struct Case {
        const char* name;
        std::string source;
        std::size_t max_depth;
        std::size_t expected; // npos: the whole source
    } cases[] = {
        { "balanced elements", repeat("<div><span>x</span></div>", 100), 2, std::string::npos },
        { "one level too deep", "<div><div><div>", 2, 10 },
        { "void and self-closing elements", repeat("<br><img src=x><input/><col><x/>", 50), 1, std::string::npos },
        { "unclosed list items close each other", "<ul>" + repeat("<li>a", 100) + "</ul>", 3, std::string::npos },
        { "unclosed table cells", "<table>" + repeat("<tr><td>a<td>b", 50) + "</table>", 4, std::string::npos },
        { "end tags in other case", repeat("<DIV></div>", 30), 1, std::string::npos },
        { "unmatched end tags close nothing", repeat("<div></span>", 5), 3, 36 },
        { "comments are skipped", "<!--" + repeat("<div>", 10) + "-->", 1, std::string::npos },
        { "script text is skipped", "<script>" + repeat("if (i<n) {", 20) + "</SCRIPT><div>", 1, std::string::npos },
        { "text with lone less-than signs", repeat("a < b <3 <", 20), 0, std::string::npos },
        { "unterminated tag ends the scan", "<div><div", 1, std::string::npos },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t expected = c.expected == std::string::npos ? c.source.size() : c.expected;
        EXPECT_EQ(nesting_cut(c.source, c.max_depth), expected);
    }
}

TEST(nesting_cut, a_huge_pile_of_open_elements_parses_up_to_the_limit)
{
    // Without the cut the parser needs about a minute for this megabyte.
    std::string page = "<p id=first>kept</p>" + repeat("<div>", 200000) + "<p id=late>lost</p>";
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
    EXPECT_EQ(document->select(*document->compile("div")).size(), html::kMaxNesting);
}
