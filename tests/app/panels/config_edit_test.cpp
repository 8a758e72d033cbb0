// Editing cfg.json from the window: the document operations, the form's
// conversion into a watch object and back, and the form's and rows' actions.

#include "app/document/config_document.hpp"
#include "app/document/form_actions.hpp"
#include "app/document/watch_json.hpp"
#include "core/siphash.hpp"
#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace quorvel::app::panels {

using nlohmann::json;
using test_support::TempDir;

namespace {

// The window fields the actions change, in one place.
struct EditFixture {
    // The form the actions read, fill and reset.
    document::WatchForm form;
    // Set while a stored watch is being edited; save_edited_watch finds its watch by this id.
    std::optional<std::string> editing_id;
    // Starts open so the test can see a successful save close it.
    bool settings_open = true;
    // Every action writes its outcome here, success or failure.
    std::string status_message;
    // Raised only after a successful write; the failure tests check it stays false.
    std::atomic<bool> config_changed { false };
    // Shared status behind a lock; a successful save empties its recent_alerts.
    PoisonLock<runtime::SharedStatus> status;

    // The target is built over the fixture's own fields, so what an action changes is read back
    // from the fixture.
    document::FormEditTarget target()
    {
        return document::FormEditTarget { form, editing_id, settings_open, status_message,
            config_changed, &status };
    }
};

// nlohmann's parse throws on bad text, so reading a file that is not JSON fails the test loudly.
json read_json(const std::filesystem::path& path)
{
    return json::parse(test_support::read_file(path));
}

// Carries sell=sell and opt1=101 so the form tests can watch the side and option parts of the
// query.
const std::string kUrl = "https://www.barotem.com/product/lists/7?sell=sell&opt1=101";

} // namespace

// The reference digests pin the hash before the id built on it is checked.
TEST(local_watch_id, is_siphash13_of_the_url_and_a_final_ff_in_lower_hex)
{
    // Reference digests of SipHash-1-3 with zero keys.
    EXPECT_EQ(siphash13_zero_key("abc"), 0xc03bc3a0042630f2ULL);
    EXPECT_EQ(siphash13_zero_key("abcdefgh12345"), 0xd5e575d748e96ec0ULL);
    EXPECT_EQ(document::local_watch_id("https://www.barotem.com/product/lists/1?sell=sell"),
        "local-8cbf4fbab3c62e29");
}

// A missing file and a file with text after the JSON value fail with different prefixes, each
// followed by the cause. Spaces, tabs and newlines after the value are accepted.
TEST(read_config_value, reports_read_and_parse_failures_with_their_cause)
{
    TempDir dir;
    test_support::write_file(dir / "trailing.json", "{\"a\": 1} x");
    test_support::write_file(dir / "spaces.json", "{\"a\": 1} \n\t ");
    auto missing = document::read_config_value((dir / "none.json").string());
    EXPECT_ERROR_STARTS_WITH(missing, "설정 읽기 실패: ");
    auto trailing = document::read_config_value((dir / "trailing.json").string());
    ASSERT_FALSE(trailing);
    EXPECT_ERROR_STARTS_WITH(trailing, "설정 파싱 실패: ");
    auto spaces = document::read_config_value((dir / "spaces.json").string());
    ASSERT_TRUE(spaces);
    EXPECT_EQ((*spaces)["a"], 1);
}

TEST(write_config_value, writes_pretty_sorted_text_and_keeps_links_and_mode)
{
    TempDir dir;
    auto real = dir / "real.json";
    auto link = dir / "cfg.json";
    test_support::write_file(real, "{}");
    ::chmod(real.c_str(), 0600);
    // The relative target "real.json" resolves in dir, next to the link.
    std::filesystem::create_symlink("real.json", link);

    json document = json::parse(R"({"b": [], "a": {"d": 1, "c": {}}, "f": 0.1})");
    ASSERT_TRUE(document::write_config_value(link.string(), document));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test_support::read_file(real),
        "{\n  \"a\": {\n    \"c\": {},\n    \"d\": 1\n  },\n  \"b\": [],\n  \"f\": 0.1\n}");
    // Zeroed so a failed stat leaves nothing undefined to compare.
    struct stat st { };
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto no_folder
        = document::write_config_value((dir / "missing" / "cfg.json").string(), document);
    ASSERT_FALSE(no_folder);
    EXPECT_ERROR_STARTS_WITH(no_folder, "설정 쓰기 실패: ");
    // The single byte 0xff is not valid UTF-8, so dumping fails and the serialization prefix is
    // reported.
    auto invalid = document::write_config_value(real.string(), json { { "k", "\xff" } });
    ASSERT_FALSE(invalid);
    EXPECT_ERROR_STARTS_WITH(invalid, "저장 직렬화 실패: ");
}

// Blank is checked first even with a path, then the host, then has_path. A good URL comes back
// without its spaces and newline.
TEST(validate_form_url, checks_blank_then_site_then_path)
{
    struct Case {
        bool has_path;
        const char* url;
        std::string expected; // the trimmed URL or the error
        bool ok;
    } cases[] = {
        { true, "  \t ", "URL을 입력하세요.", false },
        { false, "", "URL을 입력하세요.", false },
        { false, "https://example.org/list", "지원하지 않는 거래소 URL입니다(바로템 등).", false },
        { false, " https://www.barotem.com/x ", "설정 경로를 찾을 수 없습니다.", false },
        { true, " https://www.barotem.com/x\n", "https://www.barotem.com/x", true },
    };
    for (const auto& c : cases) {
        auto result = document::validate_form_url(c.has_path, c.url);
        if (c.ok) {
            ASSERT_OK(result) << c.url;
            EXPECT_EQ(*result, c.expected) << c.url;
        } else {
            EXPECT_ERROR(result, c.expected) << c.url;
        }
    }
}

// Trimming each piece also removes the '\r' before '\n'. The empty pieces from ",," and the
// trailing comma vanish, so separators alone give an empty list.
TEST(split_keywords_next, splits_at_commas_and_line_feeds_and_drops_empty_pieces)
{
    EXPECT_EQ(document::split_keywords_next(" 집행검 ,, +9\r\n 축복 ,"),
        (std::vector<std::string> { "집행검", "+9", "축복" }));
    EXPECT_TRUE(document::split_keywords_next(" , \n").empty());
}

TEST(form_to_watch_json, builds_the_watch_object)
{
    document::WatchForm form;
    // Outer spaces in url and name are trimmed before storing.
    form.url = "  " + kUrl + " ";
    form.name = " 아데나 ";
    form.limit_price = "1,000";
    form.quantity_enabled = true;
    // The comma is dropped, so " 2,0 " is 20, stored as ["lte", 20] with the chosen operator.
    form.quantity = " 2,0 ";
    form.quantity_op = records::CmpOp::Lte;
    form.include_keywords = "a, b";
    form.exclude_sellers = "x\ny";
    form.notify_sold = true;
    auto watch = document::form_to_watch_json("local-1", form);
    ASSERT_TRUE(watch);
    // Sell side writes direction "low", the limit as max_price and min_price null. notify_new and
    // notify_new_lowest default to true, an empty exclude text becomes [], and the two criteria
    // switches are false.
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

// Error rows name the expected message. In "limit error first" both texts are bad and the limit is
// reported; in "signs" a junk quantity is ignored because quantity is off.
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
        document::WatchForm form;
        form.url = kUrl;
        form.limit_price = c.limit;
        form.buy_side = c.buy_side;
        form.quantity_enabled = c.quantity_on;
        form.quantity = c.quantity;
        auto watch = document::form_to_watch_json("id", form);
        if (c.error) {
            ASSERT_FALSE(watch) << c.name;
            EXPECT_ERROR(watch, c.error) << c.name;
            continue;
        }
        ASSERT_OK(watch) << c.name;
        EXPECT_EQ((*watch)["criteria"]["max_price"], c.max_price) << c.name;
        EXPECT_EQ((*watch)["criteria"]["min_price"], c.min_price) << c.name;
        EXPECT_EQ((*watch)["criteria"]["quantity"], c.quantity_value) << c.name;
        // buy_side chooses "high" and min_price; sell side chooses "low" and max_price.
        EXPECT_EQ((*watch)["direction"], c.buy_side ? "high" : "low") << c.name;
        // No row sets a name, and an empty name leaves the key out.
        EXPECT_FALSE(watch->contains("name")) << c.name;
    }
}

// options_url matching url makes the choices apply. The empty opt1 choice removes opt1=101,
// opt2=safe is added, the unchosen opt3 is not written, and buy_side rewrites sell=sell to
// sell=buy.
TEST(form_to_watch_json, writes_options_only_for_their_url_and_rewrites_an_existing_side)
{
    document::WatchForm form;
    form.url = "https://www.barotem.com/l?sell=sell&opt1=101";
    form.options_url = form.url;
    form.option_groups = { { "opt1", "서버", { { "101", "a" }, { "", "전체" } } },
        { "opt2", "방식", { { "safe", "b" } } }, { "opt3", "기타", { { "z", "c" } } } };
    form.option_choices = { { "opt1", "" }, { "opt2", "safe" } };
    form.buy_side = true;
    EXPECT_EQ((*document::form_to_watch_json("i", form))["url"],
        "https://www.barotem.com/l?sell=buy&opt2=safe");

    // Choices for another URL are left out; a URL without "sell" gets none.
    form.url = "https://www.barotem.com/l?opt1=101";
    // The new URL no longer matches options_url and has no sell key, so it is stored as typed.
    EXPECT_EQ(
        (*document::form_to_watch_json("i", form))["url"], "https://www.barotem.com/l?opt1=101");
}

// A sell=buy query overrides direction and takes the limit from min_price (5000, not 1). An empty
// sell value defers to direction, and an unknown direction means sell side. A fractional or
// over-int64 price leaves the limit empty.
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
    // Quantities count only as two-element arrays. A non-string first element means Gte, three
    // elements leave quantity off, and ["eq",-4] keeps both parts.
    for (const auto& c : cases) {
        document::WatchForm form = document::watch_json_to_form(json::parse(c.watch));
        EXPECT_EQ(form.buy_side, c.buy_side) << c.name;
        EXPECT_EQ(form.limit_price, c.limit) << c.name;
        EXPECT_EQ(form.quantity_enabled, c.quantity_on) << c.name;
        EXPECT_EQ(form.quantity_op, c.op) << c.name;
        EXPECT_EQ(form.quantity, c.quantity) << c.name;
    }

    // Choices are read up to the second '?', skipping empty values, empty keys and bare keys, and
    // the last opt1 wins. Wrong-typed fields fall back to defaults instead of failing.
    document::WatchForm form = document::watch_json_to_form(json::parse(R"({
        "url": "https://x/l?opt1=1&empty=&=v&bare&opt1=2?late=3",
        "name": 5,
        "criteria": {"include_keywords": ["a", 3, "b"], "exclude_sellers": "nope",
                     "online_only": true},
        "notify_sold": "yes"})"));
    EXPECT_EQ(
        form.option_choices, (std::unordered_map<std::string, std::string> { { "opt1", "2" } }));
    EXPECT_EQ(form.name, "");
    EXPECT_EQ(form.include_keywords, "a, b");
    EXPECT_EQ(form.exclude_sellers, "");
    EXPECT_TRUE(form.online_only);
    EXPECT_FALSE(form.require_all_keywords);
    // A missing notify_new reads as true, while a missing notify_new_lowest reads as false.
    EXPECT_TRUE(form.notify_new);
    EXPECT_FALSE(form.notify_new_lowest);
    EXPECT_FALSE(form.notify_sold);
    EXPECT_FALSE(form.options_loading);
}

// Both objects with url "u" go, the non-object 7 stays, and the survivors keep their order.
TEST(remove_watch_by_url, removes_every_watch_with_the_url_and_keeps_the_order)
{
    json watches = json::parse(R"([{"id":"a","url":"u"},{"id":"b","url":"v"},7,{"id":"c","url":"u"},
        {"id":"d","url":"w"}])");
    document::remove_watch_by_url(watches, "u");
    EXPECT_EQ(watches, json::parse(R"([{"id":"b","url":"v"},7,{"id":"d","url":"w"}])"));
    // The pointer is into the array itself: "d" is now the third element.
    EXPECT_EQ(document::find_watch_by_id(watches, "d"), &watches[2]);
    EXPECT_EQ(document::find_watch_by_id(watches, "x"), nullptr);
}

// Adding appends one watch whose id comes from the trimmed URL and changes nothing else in the
// file. It also resets the form, clears editing_id and raises config_changed.
TEST(add_watch_from_form, appends_and_keeps_every_other_key_sorted)
{
    TempDir dir;
    auto cfg = dir / "cfg.json";
    test_support::write_file(cfg, test_support::fixture("app_panels/cfg_unsorted.json"));
    json before = read_json(cfg);
    EditFixture app;
    app.form.url = " https://www.barotem.com/product/lists/8 ";
    app.form.name = "새 감시";
    document::add_watch_from_form(app.target(), cfg.string());
    EXPECT_EQ(app.status_message, "감시를 추가했습니다.");
    EXPECT_TRUE(app.config_changed);
    EXPECT_EQ(app.form.url, "");
    EXPECT_FALSE(app.editing_id);

    json after = read_json(cfg);
    ASSERT_EQ(after["watches"].size(), 3u);
    EXPECT_EQ(after["watches"][2]["id"],
        document::local_watch_id("https://www.barotem.com/product/lists/8"));
    // Erasing the new entry must leave exactly the document read before, so no other key moved or
    // changed.
    after["watches"].erase(2);
    EXPECT_EQ(after, before);
    // On disk: pretty, every object's keys sorted.
    std::string text = test_support::read_file(cfg);
    // The saved text equals a fresh two-space dump of itself, so every object's keys are sorted
    // and no trailing newline is added.
    EXPECT_EQ(text, read_json(cfg).dump(2));
    EXPECT_TRUE(text.starts_with("{\n  \"policy\": {\n    \"min_interval_secs\": 30,")) << text;
}

// Each failure only sets a message: the file bytes, config_changed and the form's name all
// survive. A URL matching a stored one after trimming counts as a duplicate.
TEST(add_watch_from_form, failures_leave_file_form_and_flag_alone)
{
    struct Case {
        const char* name;
        const char* content; // nullptr: no file
        const char* url;
        const char* expected;
    } cases[] = {
        { "root array", "[1]", "https://www.barotem.com/a", "설정 형식이 올바르지 않습니다." },
        { "watches object", R"({"watches":{}})", "https://www.barotem.com/a",
            "watches 형식이 올바르지 않습니다." },
        { "watches null", R"({"watches":null})", "https://www.barotem.com/a",
            "watches 형식이 올바르지 않습니다." },
        { "duplicate trimmed URL", R"({"watches":[{"url":"https://www.barotem.com/a"}]})",
            " https://www.barotem.com/a ", "이미 등록된 URL입니다." },
        { "not JSON", "{", "https://www.barotem.com/a", nullptr },
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto cfg = dir / "cfg.json";
        test_support::write_file(cfg, c.content);
        EditFixture app;
        app.form.url = c.url;
        app.form.name = "keep";
        document::add_watch_from_form(app.target(), cfg.string());
        if (c.expected)
            EXPECT_EQ(app.status_message, c.expected) << c.name;
        else
            EXPECT_TRUE(app.status_message.starts_with("설정 파싱 실패: ")) << c.name;
        EXPECT_EQ(test_support::read_file(cfg), c.content) << c.name;
        EXPECT_FALSE(app.config_changed) << c.name;
        EXPECT_EQ(app.form.name, "keep") << c.name;
    }

    EditFixture app;
    app.form.url = "https://www.barotem.com/a";
    // An empty config path fails with the path message.
    document::add_watch_from_form(app.target(), "");
    EXPECT_EQ(app.status_message, "설정 경로를 찾을 수 없습니다.");
}

// A file without watches gets a new array holding the watch, and buy_side stores the URL with
// sell=buy.
TEST(add_watch_from_form, creates_the_watches_array_when_missing)
{
    TempDir dir;
    auto cfg = dir / "cfg.json";
    test_support::write_file(cfg, R"({"sound":"im"})");
    EditFixture app;
    app.form.url = "https://www.barotem.com/a?sell=sell";
    app.form.buy_side = true;
    document::add_watch_from_form(app.target(), cfg.string());
    json after = read_json(cfg);
    ASSERT_EQ(after["watches"].size(), 1u);
    EXPECT_EQ(after["watches"][0]["url"], "https://www.barotem.com/a?sell=buy");
    // The duplicate check compares the typed URL, not the rewritten one.
    app.form.url = "https://www.barotem.com/a?sell=sell";
    document::add_watch_from_form(app.target(), cfg.string());
    EXPECT_EQ(app.status_message, "감시를 추가했습니다.");
    EXPECT_EQ(read_json(cfg)["watches"].size(), 2u);
}

// Loading fills the form from watch "w-1", and saving replaces that stored object with one built
// from the form. Unknown keys such as future_switch are lost, and the emptied name removes the
// name key, while the id stays.
TEST(save_edited_watch, replaces_the_watch_whole_and_leaves_editing)
{
    TempDir dir;
    auto cfg = dir / "cfg.json";
    test_support::write_file(cfg, test_support::fixture("app_panels/cfg_unsorted.json"));
    EditFixture app;
    // An alert row is seeded so the save can be seen emptying recent_alerts under the lock.
    ASSERT_TRUE(app.status.with_locked(
        [](runtime::SharedStatus& s) { s.recent_alerts.push_back(runtime::AlertRow {}); }));
    ASSERT_TRUE(document::load_watch_for_edit(app.target(), cfg.string(), "w-1"));
    EXPECT_EQ(app.editing_id, "w-1");
    EXPECT_EQ(app.form.name, "아데나");
    EXPECT_EQ(app.form.limit_price, "1200");
    EXPECT_EQ(app.form.quantity, "10");
    EXPECT_EQ(app.form.option_choices.at("opt1"), "101");
    app.form.name = "";
    document::save_edited_watch(app.target(), cfg.string());
    EXPECT_EQ(app.status_message, "감시를 수정했습니다.");
    EXPECT_FALSE(app.editing_id);
    // A successful save leaves editing: the id is cleared and the settings panel closes.
    EXPECT_FALSE(app.settings_open);
    EXPECT_TRUE(app.config_changed);
    EXPECT_TRUE(
        app.status.with_locked([](runtime::SharedStatus& s) { return s.recent_alerts.empty(); })
            .value());
    json saved = read_json(cfg)["watches"][0];
    EXPECT_EQ(saved["id"], "w-1");
    EXPECT_FALSE(saved.contains("name"));
    EXPECT_FALSE(saved.contains("future_switch"));
    // The loaded quantity "10" is saved back with the Gte operator.
    EXPECT_EQ(saved["criteria"]["quantity"], json({ "gte", 10 }));
}

// Each failure keeps the edit going: editing_id stays "me", settings stay open and the file is
// untouched. A URL held by another id is a conflict, and a missing id means the watch vanished.
// Here a non-object root gets the watches message, unlike in add.
TEST(save_edited_watch, reports_conflicts_and_a_vanished_watch)
{
    struct Case {
        const char* name;
        const char* content;
        const char* url;
        const char* expected;
    } cases[] = {
        { "URL of another watch",
            R"({"watches":[{"id":"me","url":"https://www.barotem.com/a"},{"id":"o","url":"https://www.barotem.com/b"}]})",
            "https://www.barotem.com/b", "다른 감시가 이미 쓰는 URL입니다." },
        { "deleted meanwhile", R"({"watches":[{"id":"o","url":"https://www.barotem.com/b"}]})",
            "https://www.barotem.com/a", "수정할 감시를 찾을 수 없습니다." },
        { "root not an object", "[]", "https://www.barotem.com/a",
            "watches 형식이 올바르지 않습니다." },
        { "no watches", "{}", "https://www.barotem.com/a", "watches 형식이 올바르지 않습니다." },
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto cfg = dir / "cfg.json";
        test_support::write_file(cfg, c.content);
        EditFixture app;
        app.editing_id = "me";
        app.form.url = c.url;
        document::save_edited_watch(app.target(), cfg.string());
        EXPECT_EQ(app.status_message, c.expected) << c.name;
        EXPECT_EQ(app.editing_id, "me") << c.name;
        EXPECT_TRUE(app.settings_open) << c.name;
        EXPECT_EQ(test_support::read_file(cfg), c.content) << c.name;
    }
}

// Cancelling restores the form's defaults, such as notify_new_lowest true, and clears editing_id
// and the status message.
TEST(cancel_edit, resets_the_form_and_leaves_editing)
{
    EditFixture app;
    app.editing_id = "x";
    app.form.url = "u";
    app.form.notify_new_lowest = false;
    app.status_message = "m";
    document::cancel_edit(app.target());
    EXPECT_FALSE(app.editing_id);
    EXPECT_EQ(app.form.url, "");
    EXPECT_TRUE(app.form.notify_new_lowest);
    EXPECT_EQ(app.status_message, "");
}

// Bad JSON, no watch, a non-array watches, and a numeric id 1 that does not match the text "1" all
// return false with the same message. None of them starts editing.
TEST(load_watch_for_edit, shows_one_message_for_every_failure)
{
    TempDir dir;
    auto cfg = dir / "cfg.json";
    for (const char* content :
        { "{", R"({"watches":[]})", R"({"watches":{}})", R"({"watches":[{"id":1}]})" }) {
        test_support::write_file(cfg, content);
        EditFixture app;
        EXPECT_FALSE(document::load_watch_for_edit(app.target(), cfg.string(), "1")) << content;
        EXPECT_EQ(app.status_message, "감시를 불러오지 못했습니다.") << content;
        EXPECT_FALSE(app.editing_id);
    }
    EditFixture app;
    // An empty path fails the same way.
    EXPECT_FALSE(document::load_watch_for_edit(app.target(), "", "1"));
    EXPECT_EQ(app.status_message, "감시를 불러오지 못했습니다.");
}

// Deleting removes every watch with the URL and keeps other keys like "z". It reports success even
// when nothing matched and leaves editing_id alone.
TEST(delete_watch_by_url, removes_all_with_the_url_and_reports_success_even_when_none)
{
    TempDir dir;
    auto cfg = dir / "cfg.json";
    test_support::write_file(cfg,
        R"({"watches":[{"id":"a","url":"u"},{"id":"b","url":"u"},{"id":"c","url":"v"}],"z":1})");
    EditFixture app;
    app.editing_id = "a";
    document::delete_watch_by_url(app.target(), cfg.string(), "u");
    EXPECT_EQ(app.status_message, "감시를 삭제했습니다.");
    EXPECT_TRUE(app.config_changed);
    EXPECT_EQ(app.editing_id, "a");
    EXPECT_EQ(read_json(cfg), json::parse(R"({"watches":[{"id":"c","url":"v"}],"z":1})"));

    // The form still edits the deleted watch: saving finds it gone.
    app.form.url = "https://www.barotem.com/a";
    // editing_id still names the deleted "a", so the save reports the watch as not found.
    document::save_edited_watch(app.target(), cfg.string());
    EXPECT_EQ(app.status_message, "수정할 감시를 찾을 수 없습니다.");

    EditFixture none;
    document::delete_watch_by_url(none.target(), cfg.string(), "nothing");
    EXPECT_EQ(none.status_message, "감시를 삭제했습니다.");

    EditFixture no_path;
    // An empty path stops before any write: path message, no flag.
    document::delete_watch_by_url(no_path.target(), "", "u");
    EXPECT_EQ(no_path.status_message, "설정 경로를 찾을 수 없습니다.");
    EXPECT_FALSE(no_path.config_changed);

    EditFixture unreadable;
    // A missing file gives the read prefix and no flag.
    document::delete_watch_by_url(unreadable.target(), (dir / "none.json").string(), "u");
    EXPECT_TRUE(unreadable.status_message.starts_with("설정 읽기 실패: "));
    EXPECT_FALSE(unreadable.config_changed);
}

// Editing keeps a watch's id, so once A becomes B, A's plain id is taken and the new watch for A
// gets round 1.
TEST(add_watch_from_form, a_url_whose_id_an_edited_watch_kept_gets_another_id)
{
    // Add A, edit it to B (it keeps A's id), add A again.
    const std::string a = "https://www.barotem.com/product/lists/1";
    const std::string b = "https://www.barotem.com/product/lists/2";
    TempDir dir;
    auto cfg = dir / "cfg.json";
    test_support::write_file(cfg, R"({"watches":[]})");
    EditFixture app;
    app.form.url = a;
    document::add_watch_from_form(app.target(), cfg.string());
    ASSERT_EQ(app.status_message, "감시를 추가했습니다.");
    const std::string first = document::local_watch_id(a);
    ASSERT_TRUE(document::load_watch_for_edit(app.target(), cfg.string(), first));
    app.form.url = b;
    document::save_edited_watch(app.target(), cfg.string());
    ASSERT_EQ(app.status_message, "감시를 수정했습니다.");
    app.form.url = a;
    document::add_watch_from_form(app.target(), cfg.string());
    ASSERT_EQ(app.status_message, "감시를 추가했습니다.");

    json watches = read_json(cfg)["watches"];
    ASSERT_EQ(watches.size(), 2u);
    EXPECT_EQ(watches[0]["id"], first);
    EXPECT_EQ(watches[0]["url"], b);
    EXPECT_EQ(watches[1]["url"], a);
    EXPECT_NE(watches[1]["id"], first);
    EXPECT_EQ(watches[1]["id"], document::local_watch_id(a, 1));

    // With the second round taken too (a hand-edited file), the third; the
    // same file always gives the same id.
    watches.push_back({ { "id", document::local_watch_id(a, 1) } });
    // Rounds are tried in order and the first id absent from the array is returned. With rounds 0
    // and 1 taken this gives round 2, and a second call gives the same.
    EXPECT_EQ(document::unused_local_watch_id(a, watches), document::local_watch_id(a, 2));
    EXPECT_EQ(document::unused_local_watch_id(a, watches), document::local_watch_id(a, 2));
    // The array holds A's ids, not B's, so B's round-0 id is free and returned.
    EXPECT_EQ(document::unused_local_watch_id(b, watches), document::local_watch_id(b));
}

// Round 0 equals the plain id. Round 1 hashes the URL, a 0xff byte and "1", and stays "local-"
// plus lower-case hex.
TEST(local_watch_id, rounds_keep_the_local_hex_form_and_differ)
{
    const std::string url = "https://www.barotem.com/product/lists/1?sell=sell";
    EXPECT_EQ(document::local_watch_id(url, 0), document::local_watch_id(url));
    std::string one = document::local_watch_id(url, 1);
    EXPECT_TRUE(one.starts_with("local-")) << one;
    // Searching from index 6 skips "local-".
    EXPECT_EQ(one.find_first_not_of("0123456789abcdef", 6), std::string::npos) << one;
    EXPECT_NE(one, document::local_watch_id(url));
    EXPECT_NE(one, document::local_watch_id(url, 2));
    std::string input = url + "\xff" + "1";
    EXPECT_EQ(one, fmt::format("local-{:x}", siphash13_zero_key(input)));
}

TEST(config_edit, nesting_the_watch_loop_accepts_is_edited_and_deeper_nesting_is_refused)
{
    // An unknown key 511 levels deep (512 with the document) is read by the
    // loop and survives add, save and delete; 100,000 levels are refused
    // before the recursive writer could meet them.
    auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const std::string url = "https://www.barotem.com/product/lists/9";
    {
        TempDir dir;
        auto cfg = dir / "cfg.json";
        // Counting the enclosing object, the deepest empty array sits at level 512.
        test_support::write_file(cfg, "{\"junk\":" + nested(511) + ",\"watches\":[]}");
        EditFixture app;
        app.form.url = url;
        document::add_watch_from_form(app.target(), cfg.string());
        ASSERT_EQ(app.status_message, "감시를 추가했습니다.");
        ASSERT_TRUE(document::load_watch_for_edit(
            app.target(), cfg.string(), document::local_watch_id(url)));
        app.form.name = "x";
        document::save_edited_watch(app.target(), cfg.string());
        ASSERT_EQ(app.status_message, "감시를 수정했습니다.");
        document::delete_watch_by_url(app.target(), cfg.string(), url);
        ASSERT_EQ(app.status_message, "감시를 삭제했습니다.");
        json after = read_json(cfg);
        EXPECT_TRUE(after["watches"].empty());
        // The deep junk value survives every rewrite as an array.
        EXPECT_TRUE(after["junk"].is_array());
    }
    {
        TempDir dir;
        auto cfg = dir / "cfg.json";
        const std::string deep = "{\"junk\":" + nested(100000)
            + ",\"watches\":[{\"id\":\"w\",\"url\":\"https://www.barotem.com/product/lists/1\"}]}";
        test_support::write_file(cfg, deep);
        // The prefix {"junk": is 8 bytes, so the 512th '[' opens level 513 at zero-based offset
        // 519, the 520th byte.
        const std::string refused
            = "설정 파싱 실패: JSON 구문 오류(바이트 520): 중첩이 512단계를 넘습니다";
        EditFixture app;
        app.form.url = url;
        document::add_watch_from_form(app.target(), cfg.string());
        EXPECT_EQ(app.status_message, refused);
        // Setting editing_id lets the save reach the parse and fail there too.
        app.editing_id = "w";
        document::save_edited_watch(app.target(), cfg.string());
        EXPECT_EQ(app.status_message, refused);
        document::delete_watch_by_url(
            app.target(), cfg.string(), "https://www.barotem.com/product/lists/1");
        EXPECT_EQ(app.status_message, refused);
        // None of the three actions wrote the file or raised the flag.
        EXPECT_EQ(test_support::read_file(cfg), deep);
        EXPECT_FALSE(app.config_changed);
    }
}

} // namespace quorvel::app::panels
