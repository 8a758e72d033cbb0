// Filter-option extraction from barotem list pages.

#include "adapters/barotem.hpp"
#include "listing_printer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace quorvel::adapters {

namespace {

// Returns the groups directly, with no value-or-error wrapper, so bad input shows only as an empty
// vector.
std::vector<ListingOptionGroup> parse(std::string_view html)
{
    return barotem_adapter().parse_site_options(html);
}

} // namespace

TEST(parse_site_options, reads_the_filter_bar_of_a_page)
{
    auto groups = parse(test_support::fixture("barotem_list.html"));
    // Each group is its key, its caption and its options as value and label pairs, groups and
    // options in page order.
    std::vector<ListingOptionGroup> expected {
        { "opt1", "서버", { { "101", "데포로쥬" }, { "102", "켄라우헬" }, { "", "전체" } } },
        { "opt2", "거래 방식", { { "direct", "직거래" }, { "safe", "안전거래" } } },
    };
    EXPECT_EQ(groups, expected);
}

TEST(parse_site_options, skips_groups_and_items_that_lack_a_part)
{
    struct Case {
        const char* name;
        const char* html;
        std::vector<ListingOptionGroup> expected;
    } cases[] = {
        { "empty caption",
            "<div class=lists_options><div> </div><li data-title=k data-k=1><p>a</p></li></div>",
            {} },
        { "no caption div",
            "<div class=lists_options><li data-title=k data-k=1><p>a</p></li></div>", {} },
        { "caption is the first div, even when nested deeper",
            "<div class=lists_options><span><div>제목</div></span><div>둘째</div>"
            "<li data-title=k data-k=1><p>a</p></li></div>",
            { { "k", "제목", { { "1", "a" } } } } },
        { "items without data-title",
            "<div class=lists_options><div>제목</div><li data-k=1><p>a</p></li></div>", {} },
        { "empty key",
            "<div class=lists_options><div>제목</div><li data-title=\"\"><p>a</p></li>"
            "<li data-title=k><p>b</p></li></div>",
            {} },
        { "only items of the first item's key",
            "<div class=lists_options><div>제목</div><li data-title=opt1 data-opt1=a><p>A</p></li>"
            "<li data-title=opt2 data-opt2=b><p>B</p></li><li data-title=opt1 "
            "data-opt1=c><p>C</p></li></div>",
            { { "opt1", "제목", { { "a", "A" }, { "c", "C" } } } } },
        { "no value attribute gives an empty value",
            "<div class=lists_options><div>제목</div><li data-title=opt1><p>전체</p></li></div>",
            { { "opt1", "제목", { { "", "전체" } } } } },
        { "white-space labels are left out, and then the group",
            "<div class=lists_options><div>제목</div><li data-title=k data-k=1><p>&nbsp; "
            "</p></li></div>",
            {} },
        { "an item without p is left out",
            "<div class=lists_options><div>제목</div><li data-title=k data-k=1>a</li>"
            "<li data-title=k data-k=2><span><p> b </p></span><p>c</p></li></div>",
            { { "k", "제목", { { "2", "b" } } } } },
        { "groups in document order, the rest of the page ignored",
            "<div class=other><div>x</div><li data-title=z data-z=1><p>z</p></li></div>"
            "<div class='lists_options wide'><div>가</div><li data-title=a "
            "data-a=1><p>1</p></li></div>"
            "<div class=lists_options><div>나</div><li data-title=b data-b=2><p>2</p></li></div>",
            { { "a", "가", { { "1", "1" } } }, { "b", "나", { { "2", "2" } } } } },
        { "no filter bar", "<html><body><p>목록</p></body></html>", {} },
        { "not html", "\x01\x02\xff 그냥 바이트", {} },
    };
    // The key is the first li's data-title, and the caption is the text of the first div anywhere
    // under the group. Each option's value comes from data-<key>, empty when the attribute is
    // missing, and its label from the first p, trimmed. With key opt1, the item with
    // data-title=opt2 is left out. A group with an empty caption, no caption, no key or no kept
    // option is dropped whole.
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.html), c.expected) << c.name;
}

TEST(parse_site_options, groups_inside_a_template_are_not_page_content)
{
    auto groups = parse("<template><div class=lists_options><div>서버</div><ul><li "
                        "data-title=opt1 data-opt1=1><p>가</p></li></ul></div></template>");
    // The filter bar sits only in template content, which queries never reach.
    EXPECT_TRUE(groups.empty());
}

} // namespace quorvel::adapters
