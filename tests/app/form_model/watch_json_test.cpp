// The form's conversion into a watch object and back, and the watch ids.

#include "app/form_model/watch_json.hpp"
#include "core/siphash.hpp"
#include "support/expect_error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::app::form_model {

using nlohmann::json;

namespace {

// The sell=sell and opt1=101 query lets the tests see the side and option parts of the URL come
// through when no options_url matches the form's URL.
const std::string kUrl = "https://www.barotem.com/product/lists/7?sell=sell&opt1=101";

} // namespace

TEST(local_watch_id, is_siphash13_of_the_url_and_a_final_ff_in_lower_hex)
{
    // Reference digests of SipHash-1-3 with zero keys.
    EXPECT_EQ(siphash13_zero_key("abc"), 0xc03bc3a0042630f2ULL);
    // Thirteen bytes cover one full 8-byte SipHash word and a partial last one, so both input
    // paths are pinned.
    EXPECT_EQ(siphash13_zero_key("abcdefgh12345"), 0xd5e575d748e96ec0ULL);
    // A plain id is "local-" followed by the digest of the URL in lower-case hex.
    EXPECT_EQ(local_watch_id("https://www.barotem.com/product/lists/1?sell=sell"),
        "local-8cbf4fbab3c62e29");
}

TEST(split_at_commas_and_line_feeds, trims_every_piece_and_drops_the_empty_ones)
{
    // Pieces break at ',' and '\n' and are trimmed, which also removes the '\r' of "\r\n". The
    // empty pieces from ",," and the trailing comma are dropped, and multibyte text passes through
    // intact.
    EXPECT_EQ(split_at_commas_and_line_feeds(" 집행검 ,, +9\r\n 축복 ,"),
        (std::vector<std::string> { "집행검", "+9", "축복" }));
    EXPECT_TRUE(split_at_commas_and_line_feeds(" , \n").empty());
}

TEST(form_to_watch_json, builds_the_watch_object)
{
    WatchForm form;
    form.url = "  " + kUrl + " ";
    form.name = " 아데나 ";
    form.limit_price = "1,000";
    form.quantity_enabled = true;
    // The comma is dropped, so " 2,0 " reads as 20, stored with the chosen operator as ["lte",
    // 20].
    form.quantity = " 2,0 ";
    form.quantity_op = records::CmpOp::Lte;
    form.include_keywords = "a, b";
    form.exclude_sellers = "x\ny";
    form.notify_sold = true;
    auto watch = form_to_watch_json("local-1", form);
    ASSERT_TRUE(watch);
    // With buy_side false the direction is "low", the limit goes to max_price, and min_price is
    // null. notify_new and notify_new_lowest start true, an empty exclude text becomes an empty
    // array, and both criteria switches default to false.
    json expected = {
        { "id", "local-1" },
        { "direction", "low" },
        { "name", "아데나" },
        { "url", kUrl },
        { "notify_new", true },
        { "notify_new_lowest", true },
        { "notify_sold", true },
        { "criteria",
            { { "max_price", 1000 }, { "min_price", nullptr }, { "quantity", { "lte", 20 } },
                { "include_keywords", { "a", "b" } }, { "exclude_keywords", json::array() },
                { "exclude_sellers", { "x", "y" } }, { "require_all_keywords", false },
                { "online_only", false } } },
    };
    EXPECT_EQ(*watch, expected);
}

// An error row expects failure with exactly that message; the other rows check which price key
// holds the limit, the quantity pair or null, the direction, and that the name key is absent.
TEST(form_to_watch_json, limits_quantities_sides_and_names)
{
    struct Case {
        const char* name;
        const char* limit;
        bool buy_side;
        bool quantity_on;
        const char* quantity;
        json max_price;
        json min_price;
        json quantity_value;
        const char* error;
    } cases[] = {
        { "signs", "-5", false, false, "junk", -5, nullptr, nullptr, nullptr },
        { "plus sign", "+7", false, false, "", 7, nullptr, nullptr, nullptr },
        { "buy side writes min_price", "5000", true, false, "", nullptr, 5000, nullptr, nullptr },
        { "empty limit", " , ", false, false, "", nullptr, nullptr, nullptr, nullptr },
        { "space inside digits", "1 000", false, false, "", {}, {}, {},
            "지정가는 숫자여야 합니다." },
        { "out of range", "9223372036854775808", false, false, "", {}, {}, {},
            "지정가는 숫자여야 합니다." },
        { "lowest i64", "-9223372036854775808", false, false, "",
            std::numeric_limits<std::int64_t>::min(), nullptr, nullptr, nullptr },
        { "quantity on and empty", "", false, true, "  ", {}, {}, {}, "수량은 숫자여야 합니다." },
        { "limit error first", "x", false, true, "", {}, {}, {}, "지정가는 숫자여야 합니다." },
        { "quantity on", "", false, true, "1,5", nullptr, nullptr, { "gte", 15 }, nullptr },
    };
    for (const auto& c : cases) {
        WatchForm form;
        form.url = kUrl;
        form.limit_price = c.limit;
        form.buy_side = c.buy_side;
        form.quantity_enabled = c.quantity_on;
        form.quantity = c.quantity;
        auto watch = form_to_watch_json("id", form);
        // In "limit error first" both texts are bad and the limit's message wins. In "signs" a
        // junk quantity passes because quantity is off.
        if (c.error) {
            ASSERT_FALSE(watch) << c.name;
            EXPECT_ERROR(watch, c.error) << c.name;
            continue;
        }
        ASSERT_OK(watch) << c.name;
        EXPECT_EQ((*watch)["criteria"]["max_price"], c.max_price) << c.name;
        EXPECT_EQ((*watch)["criteria"]["min_price"], c.min_price) << c.name;
        EXPECT_EQ((*watch)["criteria"]["quantity"], c.quantity_value) << c.name;
        EXPECT_EQ((*watch)["direction"], c.buy_side ? "high" : "low") << c.name;
        // No row sets a name, and an empty name is left out rather than written as "".
        EXPECT_FALSE(watch->contains("name")) << c.name;
    }
}

// Because options_url equals url, the choices apply. The empty opt1 choice drops opt1=101,
// opt2=safe is added, opt3 has no choice and is not written, and buy_side turns sell=sell into
// sell=buy.
TEST(form_to_watch_json, writes_options_only_for_their_url_and_rewrites_an_existing_side)
{
    WatchForm form;
    form.url = "https://www.barotem.com/l?sell=sell&opt1=101";
    form.options_url = form.url;
    form.option_groups = { { "opt1", "서버", { { "101", "a" }, { "", "전체" } } },
        { "opt2", "방식", { { "safe", "b" } } }, { "opt3", "기타", { { "z", "c" } } } };
    form.option_choices = { { "opt1", "" }, { "opt2", "safe" } };
    form.buy_side = true;
    EXPECT_EQ(
        (*form_to_watch_json("i", form))["url"], "https://www.barotem.com/l?sell=buy&opt2=safe");

    // Choices for another URL are left out; a URL without "sell" gets none.
    form.url = "https://www.barotem.com/l?opt1=101";
    // options_url still names the old URL, so the choices are skipped. With no sell key to
    // rewrite, the URL is stored as typed.
    EXPECT_EQ((*form_to_watch_json("i", form))["url"], "https://www.barotem.com/l?opt1=101");
}

// A sell=buy query makes the form buy-side whatever direction says, and a buy-side form takes its
// limit from min_price, so the first row shows 5000, not 1. An empty sell value defers to
// direction "high". An unknown direction means sell side with max_price. A fractional price, or
// one beyond int64, leaves the limit text empty.
TEST(watch_json_to_form, loads_a_stored_watch)
{
    struct Case {
        const char* name;
        const char* watch;
        bool buy_side;
        const char* limit;
        bool quantity_on;
        records::CmpOp op;
        const char* quantity;
    } cases[] = {
        { "sell=buy wins over direction",
            R"({"url":"https://x/l?sell=buy","direction":"low","criteria":{"max_price":1,"min_price":5000}})",
            true, "5000", false, records::CmpOp::Gte, "" },
        { "no sell value: direction",
            R"({"url":"https://x/l?sell=","direction":"high","criteria":{"min_price":7}})", true,
            "7", false, records::CmpOp::Gte, "" },
        { "unreadable direction", R"({"url":"u","direction":"up","criteria":{"max_price":3}})",
            false, "3", false, records::CmpOp::Gte, "" },
        { "fractional limit", R"({"criteria":{"max_price":1.5}})", false, "", false,
            records::CmpOp::Gte, "" },
        { "limit above i64", R"({"criteria":{"max_price":9223372036854775808}})", false, "", false,
            records::CmpOp::Gte, "" },
        { "two numbers as quantity", R"({"criteria":{"quantity":[1,2]}})", false, "", true,
            records::CmpOp::Gte, "2" },
        { "quantity of three", R"({"criteria":{"quantity":["lte",2,3]}})", false, "", false,
            records::CmpOp::Gte, "" },
        { "quantity eq", R"({"criteria":{"quantity":["eq",-4]}})", false, "", true,
            records::CmpOp::Eq, "-4" },
    };
    // A quantity counts only as a two-element array. A non-string operator falls back to Gte and
    // keeps the number, so [1,2] gives "2". Three elements leave quantity off, and ["eq",-4] keeps
    // Eq and the sign.
    for (const auto& c : cases) {
        WatchForm form = watch_json_to_form(json::parse(c.watch));
        EXPECT_EQ(form.buy_side, c.buy_side) << c.name;
        EXPECT_EQ(form.limit_price, c.limit) << c.name;
        EXPECT_EQ(form.quantity_enabled, c.quantity_on) << c.name;
        EXPECT_EQ(form.quantity_op, c.op) << c.name;
        EXPECT_EQ(form.quantity, c.quantity) << c.name;
    }

    // Choices are read up to the second '?'. Empty values, empty keys and bare keys are skipped,
    // and a repeated key keeps its last value, so opt1 is "2" and late is never read.
    WatchForm form = watch_json_to_form(json::parse(R"({
        "url": "https://x/l?opt1=1&empty=&=v&bare&opt1=2?late=3",
        "name": 5,
        "criteria": {"include_keywords": ["a", 3, "b"], "exclude_sellers": "nope",
                     "online_only": true},
        "notify_sold": "yes"})"));
    EXPECT_EQ(
        form.option_choices, (std::unordered_map<std::string, std::string> { { "opt1", "2" } }));
    // Wrong-typed fields fall back instead of failing. A numeric name gives "", non-string
    // keywords are dropped before joining with ", ", a non-array seller list gives "", and a
    // non-bool notify_sold is false.
    EXPECT_EQ(form.name, "");
    EXPECT_EQ(form.include_keywords, "a, b");
    EXPECT_EQ(form.exclude_sellers, "");
    EXPECT_TRUE(form.online_only);
    EXPECT_FALSE(form.require_all_keywords);
    // Absent flags differ: notify_new reads as true but notify_new_lowest as false.
    EXPECT_TRUE(form.notify_new);
    EXPECT_FALSE(form.notify_new_lowest);
    EXPECT_FALSE(form.notify_sold);
    EXPECT_FALSE(form.options_loading);
}

// Every object with the url goes and the rest keep their order; the non-object 7 stays.
TEST(remove_watch_by_url, removes_every_watch_with_the_url_and_keeps_the_order)
{
    json watches = json::parse(R"([{"id":"a","url":"u"},{"id":"b","url":"v"},7,{"id":"c","url":"u"},
        {"id":"d","url":"w"}])");
    remove_watch_by_url(watches, "u");
    EXPECT_EQ(watches, json::parse(R"([{"id":"b","url":"v"},7,{"id":"d","url":"w"}])"));
    // The result points at the element inside the array itself; an unknown id gives nullptr.
    EXPECT_EQ(find_watch_by_id(watches, "d"), &watches[2]);
    EXPECT_EQ(find_watch_by_id(watches, "x"), nullptr);
}

// Round 0 is the plain id. Round 1 hashes the URL followed by the byte 0xff and the text "1", and
// still yields "local-" plus lower-case hex.
TEST(local_watch_id, rounds_keep_the_local_hex_form_and_differ)
{
    const std::string url = "https://www.barotem.com/product/lists/1?sell=sell";
    EXPECT_EQ(local_watch_id(url, 0), local_watch_id(url));
    std::string one = local_watch_id(url, 1);
    EXPECT_TRUE(one.starts_with("local-")) << one;
    // Searching from index 6 skips the "local-" prefix, so any non-hex character after it fails.
    EXPECT_EQ(one.find_first_not_of("0123456789abcdef", 6), std::string::npos) << one;
    EXPECT_NE(one, local_watch_id(url));
    EXPECT_NE(one, local_watch_id(url, 2));
    std::string input = url + "\xff" + "1";
    EXPECT_EQ(one, fmt::format("local-{:x}", siphash13_zero_key(input)));
}

} // namespace quorvel::app::form_model
