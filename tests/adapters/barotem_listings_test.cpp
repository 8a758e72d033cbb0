// Listing extraction from barotem list pages.

#include "adapters/barotem.hpp"
#include "listing_printer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quorvel::adapters {

using std::nullopt;

namespace {

constexpr std::string_view kPageUrl = "scheme://host/product/lists/9?page=1";

// Records a failure when the adapter returns no value and then hands back an empty vector, so the
// caller's size check fails rather than the helper throwing; pages without readable rows still
// come back as a value, which the bad-input test relies on.
std::vector<Listing> parse(std::string_view html, std::string_view page_url = kPageUrl)
{
    auto listings = barotem_adapter().parse_listings(html, page_url);
    EXPECT_TRUE(listings.has_value());
    return listings.value_or(std::vector<Listing> {});
}

/// A page with one row: the row element's attributes and its content.
std::string page_with_row(std::string_view attributes, std::string_view content)
{
    // The parser builds html and body around the row; attributes must start with a space, as in "
    // id=\"1\"", because they are pasted right after the class attribute.
    return "<!DOCTYPE html><html><body><main><a class=\"newlists_goods_content\""
        + std::string(attributes) + ">" + std::string(content) + "</a></main></body></html>";
}

} // namespace

TEST(parse_listings, price_rules)
{
    struct Case {
        const char* content;
        std::optional<std::int64_t> price; // nullopt: the row is skipped
    } cases[] = {
        // The per-unit price wins, wherever it stands in the row.
        { "<h3>13,000원</h3><p>만당 1,250원</p>", 1250 },
        { "<p>백만당 12,000 원</p><h3>9,800원</h3>", 12000 },
        { "<p>만당&nbsp;1,250&#12288;원</p>", 1250 },
        // Otherwise the first h3, over the other won amounts.
        { "<span>수수료 500원</span><h3>9,800원</h3><h3>7,000원</h3>", 9800 },
        // Otherwise the first won amount of the row's text.
        { "<span>수수료 500원</span><p>9,800원</p>", 500 },
        { "<h3>가격 문의</h3><p>9,800원</p>", 9800 },
        // A first match without a digit yields nothing; the next rule is tried.
        { "<p>만당 ,원</p><h3>,원</h3><p>4,400원</p>", nullopt },
        { "<p>만당 ,원</p><h3>700원</h3>", 700 },
        { "<p>,원</p>", nullopt },
        { "<p>가격 없음</p>", nullopt },
        // Text split over elements reads as one text.
        { "<p>만당 <b>1,</b>250<i>원</i></p>", 1250 },
        // "만 당" is not a per-unit price; the won amount is taken whole.
        { "<p>만 당 100원</p>", 100 },
        { "<p>99999999999999999999원</p>", nullopt },
    };
    // Each case is one row with id 1, so a kept row gives exactly one listing and a row whose
    // price can't be read leaves the list empty. Example "<span>수수료 500원</span><p>9,800원</p>":
    // there is no per-unit marker and no h3, so the first won amount of the text, 500, is taken.
    // In the last case the twenty nines exceed the int64 range, so that row is skipped.
    for (const auto& c : cases) {
        auto listings = parse(page_with_row(" id=\"1\"", c.content));
        if (!c.price) {
            EXPECT_TRUE(listings.empty()) << c.content;
            continue;
        }
        // ASSERT returns from the whole test, so after a wrong count no later case runs and
        // listings[0] is never read out of range.
        ASSERT_EQ(listings.size(), 1u) << c.content;
        EXPECT_EQ(listings[0].unit_price, *c.price) << c.content;
    }
}

TEST(parse_listings, quantity_rules)
{
    struct Case {
        const char* content;
        std::optional<std::int64_t> min;
        std::optional<std::int64_t> max;
    } cases[] = {
        { "<ul><li>최소 5만</li><li>최대 20만</li></ul>", 5, 20 },
        { "<ul><li>최소 5만</li></ul>", 5, nullopt },
        { "<ul><li>최대 20만</li></ul>", nullopt, 20 },
        // Entries taken as written: no order is enforced between them.
        { "<ul><li>최소 30만</li><li>최대 20만</li></ul>", 30, 20 },
        { "<ul><li>최소 1억</li><li>최대 1만</li></ul>", 10000, 1 },
        // Entries below 2: the title decides.
        { "<p class=product_name>아데나 3만 팝니다</p><ul><li>최소 1만</li><li>최대 1만</li></ul>",
            3, 3 },
        { "<p class=product_name>아데나 1억 5000만</p>", 5000, 10000 },
        { "<p class=product_name>아데나 0만 1억5000만</p>", 15000, 15000 },
        // A later entry replaces an earlier one, also with nothing.
        { "<ul><li>최소 5만</li><li>최소 수량 협의</li><li>최대 1만</li></ul>", nullopt, nullopt },
        { "<ul><li>최소 5만</li><li>최소 7만</li></ul>", 7, nullopt },
        // A text with both words is a minimum entry.
        { "<ul><li>최대 최소 9만</li></ul>", 9, nullopt },
        // Without entries or title amounts: every span amount, 0 included.
        { "<span>0만</span>", 0, 0 },
        { "<span>10만</span><span>x</span><span>2억</span><span>3만</span>", 3, 20000 },
        // Title amounts of 0 are dropped; then the spans decide.
        { "<p class=product_name>0만</p><span>4만</span>", 4, 4 },
        { "<p class=product_name>그냥 팝니다</p>", nullopt, nullopt },
    };
    // Amounts count in units of 만: "최소 1억" gives 10000. The title "아데나 1억 5000만" holds two
    // amounts, 10000 and 5000, and the smaller becomes the minimum and the larger the maximum;
    // "1억5000만" with no space is one amount, 15000. With spans "10만", "x", "2억", "3만", the x is
    // ignored and the minimum is 3 and the maximum 20000.
    for (const auto& c : cases) {
        // The appended h3 gives every row a price, so no case is skipped and each must yield one
        // listing.
        std::string content = std::string(c.content) + "<h3>1,000원</h3>";
        auto listings = parse(page_with_row(" id=\"1\"", content));
        ASSERT_EQ(listings.size(), 1u) << c.content;
        EXPECT_EQ(listings[0].quantity_min, c.min) << c.content;
        EXPECT_EQ(listings[0].quantity_max, c.max) << c.content;
    }
}

TEST(parse_listings, title_extra_and_online_rules)
{
    struct Case {
        const char* content;
        const char* title;
        std::optional<std::string> extra;
        std::optional<bool> online;
    } cases[] = {
        { "<p class=product_name>\n  아데나 <b>팝니다</b>\u00a0</p><p class=product_name>둘째</p>",
            "아데나 팝니다", nullopt, nullopt },
        { "<span></span><span>  </span><span> 즉시 </span><span>둘째</span>", "", "즉시", nullopt },
        { "<span>&nbsp;</span>", "", nullopt, nullopt },
        { "<p class=\"onoffline off\">x</p>", "", nullopt, false },
        { "<p class=\"onoffline on\">x</p>", "", nullopt, true },
        { "<p class=\"on onoffline\">x</p><p class=\"onoffline off\">x</p>", "", nullopt, true },
        { "<p class=\"onoffline online\">x</p>", "", nullopt, false },
        { "<p class=\"onoffline ON\">x</p>", "", nullopt, false },
        { "<div class=\"onoffline on\">x</div>", "", nullopt, nullopt },
    };
    // The title is the first product_name paragraph's text with inline children joined and outer
    // white space trimmed, the no-break space included; later paragraphs are ignored. Extra is the
    // first span whose trimmed text is not empty. Online is read only from the first p whose class
    // list holds onoffline: true when that list also holds the exact token on, so "online" and
    // "ON" give false, and a div with those classes leaves it unset.
    for (const auto& c : cases) {
        std::string content = std::string(c.content) + "<h3>1,000원</h3>";
        auto listings = parse(page_with_row(" id=\"1\"", content));
        ASSERT_EQ(listings.size(), 1u) << c.content;
        EXPECT_EQ(listings[0].title, c.title) << c.content;
        EXPECT_EQ(listings[0].extra, c.extra) << c.content;
        EXPECT_EQ(listings[0].online, c.online) << c.content;
        // None of these rows has a seller.
        EXPECT_EQ(listings[0].seller, nullopt);
    }
}

TEST(parse_listings, identity_rules)
{
    struct Case {
        const char* attributes;
        const char* content;
        const char* page_url;
        const char* id;
        std::optional<std::string> url;
    } cases[] = {
        { " id=\"123456\"", "<h3>1,200원</h3>", "scheme://host/product/lists/9?page=1", "123456",
            "scheme://host/product/view/123456" },
        { " id=\"123456\"", "<h3>1,200원</h3>", "host/list", "123456",
            "host/list/product/view/123456" },
        { " id=\"123456\"", "<h3>1,200원</h3>", "scheme://host", "123456",
            "scheme://host/product/view/123456" },
        { " id=\" 12&amp;3 \"", "<h3>1,200원</h3>", "s://h/", " 12&3 ",
            "s://h/product/view/ 12&3 " },
        { "", "<p class=product_name>아데나</p><h3>1,200원</h3>", "s://h/x", "아데나#1200",
            nullopt },
        { " id=\"\"", "<p class=product_name>아데나</p><h3>1,200원</h3>", "s://h/x", "아데나#1200",
            nullopt },
        { "", "<h3>12,000원</h3>", "s://h/x", "#12000", nullopt },
    };
    // The id attribute is entity-decoded but not trimmed: " 12&amp;3 " gives " 12&3 ". A page URL
    // with no scheme, such as "host/list", serves whole as the base. A missing or empty id falls
    // back to title, "#" and price, as "아데나#1200", or "#12000" when the title is empty; such rows
    // get no URL.
    for (const auto& c : cases) {
        auto listings = parse(page_with_row(c.attributes, c.content), c.page_url);
        ASSERT_EQ(listings.size(), 1u) << c.attributes;
        EXPECT_EQ(listings[0].id, c.id) << c.attributes;
        EXPECT_EQ(listings[0].url, c.url) << c.attributes;
    }
}

TEST(parse_listings, reads_a_whole_page_in_document_order)
{
    auto listings = parse(
        test_support::fixture("barotem_list.html"), "https://host.example/product/lists/9?page=1");
    // Four listings come back in page order; the ASSERT keeps the indexing below in range.
    ASSERT_EQ(listings.size(), 4u);

    Listing first;
    first.quantity_min = 5;
    first.quantity_max = 20;
    first.id = "1234567";
    first.title = "아데나 1억 팝니다 (즉시 거래)";
    first.extra = "즉시";
    first.url = "https://host.example/product/view/1234567";
    first.unit_price = 1250;
    first.online = true;
    EXPECT_EQ(listings[0], first);

    Listing second;
    second.quantity_min = 5000;
    second.quantity_max = 10000;
    second.id = "1234568";
    second.title = "아데나 1억 5000만 일괄";
    second.extra = "수수료 500원";
    second.url = "https://host.example/product/view/1234568";
    second.unit_price = 9800;
    second.online = false;
    EXPECT_EQ(listings[1], second);

    // The row without a readable price is skipped.
    Listing third;
    // This row has no id attribute, so its id is the title-and-price fallback and it gets no URL;
    // its only span, "0만", gives both the zero quantities and the extra.
    third.quantity_min = 0;
    third.quantity_max = 0;
    third.id = "무게 증가 반지#50000";
    third.title = "무게 증가 반지";
    third.extra = "0만";
    third.unit_price = 50000;
    EXPECT_EQ(listings[2], third);

    EXPECT_EQ(listings[3].id, "1234570");
    EXPECT_EQ(listings[3].quantity_min, 3);
    EXPECT_EQ(listings[3].quantity_max, 3);
}

TEST(parse_listings, rows_are_only_anchors_of_the_row_class)
{
    std::string html = "<div class=newlists_goods_content><h3>1원</h3></div>"
                       "<a class=newlists_goods_content_x><h3>2원</h3></a>"
                       "<a class='x newlists_goods_content'><h3>3원</h3></a>";
    // Only the anchor whose class list holds the exact token counts: the div and the anchor with
    // class newlists_goods_content_x are passed over, so the one listing is priced 3.
    auto listings = parse(html);
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0].unit_price, 3);
}

TEST(parse_listings, bad_input_gives_an_empty_list)
{
    // 5000 rows, each opened inside the one before it, none of them with a price.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a class=newlists_goods_content><div>";
    std::string binary;
    // Bytes from a fixed formula, so the input is the same on every run.
    for (int i = 0; i < 8192; ++i)
        binary += static_cast<char>((i * 2654435761u) >> 24);
    const std::string inputs[]
        = { "", "1,000원 그냥 텍스트", binary, "<html><body><p>다른 사이트</p>",
              "<a class=newlists_goods_content id=1>\xff\xfe<h3>\xc0원</h3></a>" };
    for (const auto& input : inputs)
        EXPECT_TRUE(parse(input).empty());
    // Nested rows: each row is read on its own; none crashes.
    EXPECT_TRUE(parse(deep).empty());
}

TEST(parse_listings, several_threads_parse_at_once)
{
    std::string page = test_support::fixture("barotem_list.html");
    // Computed once on this thread with kPageUrl, the same URL the worker threads pass.
    auto expected = parse(page);
    std::vector<std::thread> threads;
    // Each thread counts in its own slot, so no two threads ever write the same int.
    std::vector<int> equal(4, 0);
    for (int t = 0; t < 4; ++t) {
        // page, expected and equal are shared by reference; t is copied so each thread keeps its
        // own index.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto listings = barotem_adapter().parse_listings(page, kPageUrl);
                if (listings && *listings == expected)
                    ++equal[static_cast<std::size_t>(t)];
            }
        });
    }
    // The counts are read only after every thread has joined; destroying a joinable std::thread
    // would call std::terminate.
    for (auto& thread : threads)
        thread.join();
    for (int n : equal)
        EXPECT_EQ(n, 25);
}

TEST(parse_listings, rows_inside_a_template_are_not_page_content)
{
    std::string html = "<template><a class=newlists_goods_content id=t><h3>1원</h3></a></template>"
                       "<a class=newlists_goods_content id=p><h3>2원</h3></a>";
    // The row inside the template is outside the document tree, so only the row with id p is read.
    auto listings = parse(html);
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0].id, "p");
}

} // namespace quorvel::adapters
