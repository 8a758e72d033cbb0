// The adapter interface: lookup by URL, sort orders and list URLs, and the
// query editor.

#include "adapters/barotem.hpp"
#include "adapters/list_url.hpp"
#include "adapters/registry.hpp"
#include "build_config.hpp"
#include "records/config.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::adapters {

namespace {

// The full https address on the site's host; `path` is expected to begin with "/" or be empty.
std::string site(std::string_view path)
{
    return "https://" + std::string(kSiteHost) + std::string(path);
}

} // namespace

// Appends with '?' or '&', replaces only the first whole "key=" piece, and with an empty value
// removes every "key=" piece, dropping the '?' only when nothing follows it. A replaced value runs
// to the next '&', so "1#top" is replaced whole and the fragment is lost.
TEST(set_query_param, sets_replaces_and_removes_as_the_table_says)
{
    struct Case {
        const char* url;
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        { "p", "display", "2", "p?display=2" },
        { "p?a=1", "display", "2", "p?a=1&display=2" },
        { "p?display=1&orderby=9", "orderby", "3", "p?display=1&orderby=3" },
        { "p?display=1&orderby=9", "display", "3", "p?display=3&orderby=9" },
        { "p?display=&x=1", "display", "2", "p?display=2&x=1" },
        { "p?a=1&k=5&k=6", "k", "2", "p?a=1&k=2&k=6" },
        { "p?xk=1", "k", "2", "p?xk=1&k=2" },
        { "p?k=1&a=2", "k", "", "p?a=2" },
        { "p?k=1", "k", "", "p" },
        { "p", "k", "", "p" },
        { "p?", "k", "", "p?" },
        { "p?a=1&&k=2", "k", "", "p?a=1&" },
        { "p?a=1#top", "a", "2", "p?a=2" },
        // The '?' needle decides even when a '&' occurrence comes first.
        { "p?x=&k=1?k=2", "k", "9", "p?x=&k=1?k=9" },
        { "p?a=1&k=2?k=3", "k", "9", "p?a=1&k=2?k=9" },
        // A fragment is plain text: an appended parameter follows it.
        { "p?a=1#top", "b", "2", "p?a=1#top&b=2" },
        { "p#top", "b", "2", "p#top?b=2" },
        // Removal drops every "key=" piece but keeps a bare key and other keys.
        { "p?k=1&k&kk=2&k=3", "k", "", "p?k&kk=2" },
        { "p?k=", "k", "", "p" },
        // Keys compare case-sensitively; nothing is encoded.
        { "p?K=1", "k", "a b&c", "p?K=1&k=a b&c" },
        { "p?K=1", "k", "", "p?K=1" },
    };
    // A failure prints the case's url and key=value, so a bad row can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(set_query_param(c.url, c.key, c.value), c.expected)
            << c.url << " " << c.key << "=" << c.value;
}

// The three sorts map to three distinct orderby values.
TEST(orderby_value, maps_each_sort_to_its_query_value)
{
    EXPECT_EQ(orderby_value(ListSort::LowestPrice), "3");
    EXPECT_EQ(orderby_value(ListSort::HighestPrice), "2");
    EXPECT_EQ(orderby_value(ListSort::Newest), "1");
}

// High always sorts by highest price; Low sorts by newest only when there is neither a max price
// nor the new-lowest switch, and by lowest price otherwise.
TEST(list_sort_for, chooses_from_direction_max_price_and_new_lowest_switch)
{
    struct Case {
        records::WatchDirection direction;
        std::optional<std::int64_t> max_price;
        bool notify_new_lowest;
        ListSort expected;
    } cases[] = {
        { records::WatchDirection::High, std::nullopt, false, ListSort::HighestPrice },
        { records::WatchDirection::High, 1000, true, ListSort::HighestPrice },
        { records::WatchDirection::Low, std::nullopt, false, ListSort::Newest },
        { records::WatchDirection::Low, 1000, false, ListSort::LowestPrice },
        { records::WatchDirection::Low, std::nullopt, true, ListSort::LowestPrice },
        { records::WatchDirection::Low, 1000, true, ListSort::LowestPrice },
    };
    for (const auto& c : cases) {
        // Starts from a default Watch and sets only the three fields the sort is chosen from.
        records::Watch watch;
        watch.direction = c.direction;
        watch.criteria.max_price = c.max_price;
        watch.notify_new_lowest = c.notify_new_lowest;
        EXPECT_EQ(list_sort_for(watch), c.expected)
            << static_cast<int>(c.direction) << " " << c.max_price.has_value() << " "
            << c.notify_new_lowest;
    }
}

// The list URL always has display=2 and the sort's orderby, replacing any existing values and
// keeping other parameters such as page.
TEST(barotem_adapter, build_list_url_asks_for_tradeable_listings_in_order)
{
    const BarotemAdapter& barotem = barotem_adapter();
    EXPECT_EQ(barotem.build_list_url("p", ListSort::LowestPrice), "p?display=2&orderby=3");
    EXPECT_EQ(barotem.build_list_url("p?display=1&orderby=1", ListSort::HighestPrice),
        "p?display=2&orderby=2");
    EXPECT_EQ(barotem.build_list_url(site("/product/lists/9?page=2"), ListSort::Newest),
        site("/product/lists/9?page=2&display=2&orderby=1"));
}

// accepts is a case-sensitive search for kSiteDomain anywhere in the text, so scheme, host and
// position do not matter, while the upper-case host is refused.
TEST(barotem_adapter, accepts_any_text_holding_the_domain_case_sensitively)
{
    const BarotemAdapter& barotem = barotem_adapter();
    std::string domain(kSiteDomain);
    std::string upper = domain;
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string url;
        bool accepted;
    } cases[] = {
        { site("/product/lists/9"), true },
        { domain, true },
        { "ftp://elsewhere.example/?next=" + domain, true },
        { "https://" + upper + "/product/lists/9", false },
        { "https://elsewhere.example/product/lists/9", false },
        { "", false },
    };
    // adapter_for_url must find an adapter exactly when barotem accepts the URL, so no other
    // adapter claims these addresses.
    for (const auto& c : cases) {
        EXPECT_EQ(barotem.accepts(c.url), c.accepted) << c.url;
        EXPECT_EQ(adapter_for_url(c.url) != nullptr, c.accepted) << c.url;
    }
    // The site's root resolves to the very barotem instance, not a copy.
    EXPECT_EQ(adapter_for_url(site("/")), &barotem);
    EXPECT_EQ(barotem.name(), "barotem");
    EXPECT_TRUE(barotem.needs_render());
}

TEST(same_list_page, allows_another_query_scheme_or_www_but_not_another_page)
{
    const std::string list = site("/product/lists/9?page=2&display=2&orderby=3");
    const std::string host(kSiteHost);
    std::string bare_host = host.starts_with("www.") ? host.substr(4) : host;
    struct Case {
        std::string address;
        bool same;
    } cases[] = {
        { list, true },
        { site("/product/lists/9?orderby=3&page=1"), true },
        { site("/product/lists/9"), true },
        { site("/product/lists/9/"), true },
        { site("/product/lists/9#top"), true },
        { "http://" + bare_host + "/product/lists/9?x=1", true },
        { "https://www." + bare_host + "/product/lists/9", true },
        { "HTTPS://WWW." + bare_host + ":443/product/lists/9", true },
        { "https://user@" + bare_host + "/product/lists/9", true },
        { site("/member/login?return=/product/lists/9"), false },
        { site("/product/lists/10"), false },
        { site("/product/lists/9/featured"), false },
        { site("/product/lists"), false },
        { site("/"), false },
        { "https://" + bare_host + ":8443/product/lists/9", false },
        { "https://" + bare_host + ".example/product/lists/9", false },
        { "https://portal.example/product/lists/9", false },
        { "chrome-error://chromewebdata/", false },
        { "about:blank", false },
        { "", false },
    };
    // is_list_page must agree with same_list_page on every case.
    for (const auto& c : cases) {
        EXPECT_EQ(same_list_page(c.address, list), c.same) << c.address;
        EXPECT_EQ(barotem_adapter().is_list_page(c.address, list), c.same) << c.address;
    }

    // Local pages, as the tests serve them: the port is part of the site,
    // and the browser shows a path percent-encoded.
    struct Local {
        // Local pages: a port that differs makes a different page, port 80 equals an omitted port
        // for http, hex digits in percent escapes compare case-insensitively, and IPv6 hosts keep
        // their brackets.
        const char* address;
        const char* list;
        bool same;
    } locals[] = {
        { "http://127.0.0.1:8080/list?x=barotem.com",
            "http://127.0.0.1:8080/list?x=barotem.com&display=2", true },
        { "http://127.0.0.1:8080/login", "http://127.0.0.1:8080/list?x=barotem.com", false },
        { "http://127.0.0.1:8081/list", "http://127.0.0.1:8080/list", false },
        { "http://127.0.0.1/list", "http://127.0.0.1:80/list", true },
        { "http://127.0.0.1:8080/%EB%A6%AC%EC%8A%A4%ED%8A%B8?x=1", "http://127.0.0.1:8080/리스트",
            true },
        { "http://127.0.0.1:8080/%eb%a6%ac", "http://127.0.0.1:8080/%EB%A6%AC", true },
        { "http://[::1]:8080/list", "http://[::1]:8080/list?a", true },
        { "http://[::1]:8081/list", "http://[::1]:8080/list", false },
        { "file:///tmp/page.html", "file:///tmp/page.html?display=2", true },
    };
    for (const auto& c : locals)
        EXPECT_EQ(same_list_page(c.address, c.list), c.same) << c.address << " for " << c.list;
}

// The origin ends before the first '/' after "://"; a query is not treated specially, so "?x="
// stays, and text without "://" comes back whole.
TEST(url_origin, cuts_before_the_first_slash_after_the_scheme)
{
    struct Case {
        const char* url;
        const char* origin;
    } cases[] = {
        { "scheme://host/product/lists/9?page=1", "scheme://host" },
        { "scheme://host", "scheme://host" },
        { "scheme://host?x=/y", "scheme://host?x=" },
        { "host/list", "host/list" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_origin(c.url), c.origin) << c.url;
}

} // namespace quorvel::adapters
