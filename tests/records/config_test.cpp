// Reading and writing cfg.json.

#include "records/config.hpp"
#include "records/sample_config.hpp"
#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace quorvel::records {

namespace {

// Parses text that is expected to be valid. On failure it records a test failure and returns a
// default config, so the caller's later checks still run on an object instead of dereferencing an
// error.
WatcherConfig read_ok(std::string_view text)
{
    auto c = WatcherConfig::deserialize(text);
    EXPECT_OK(c) << text;
    // Falling back to WatcherConfig {} keeps the test alive after EXPECT_OK fails; the checks that
    // follow then fail on their own.
    return c ? *c : WatcherConfig {};
}

// Parses a config that must hold exactly one watch and returns that watch, or a default Watch when
// the list is empty.
Watch only_watch(std::string_view text)
{
    auto c = read_ok(text);
    EXPECT_EQ(c.watches.size(), 1u) << text;
    // Guards the index, because EXPECT_EQ above does not stop the test and c.watches[0] on an
    // empty vector would be undefined.
    return c.watches.empty() ? Watch {} : c.watches[0];
}

} // namespace

// "watches" is the only key a config needs. With it alone, every other field takes its default: no
// quiet hours, no minimum interval, polling between 5 and 15 seconds, a 3600-second drop window
// and a drop_pct of 0.1.
TEST(WatcherConfig_deserialize, empty_watches_reads_every_default)
{
    auto c = read_ok(R"({"watches": []})");
    EXPECT_TRUE(c.watches.empty());
    EXPECT_FALSE(c.policy.quiet_start_hour);
    EXPECT_FALSE(c.policy.quiet_end_hour);
    EXPECT_EQ(c.policy.min_interval_secs, 0u);
    EXPECT_EQ(c.poll_min_secs, 5u);
    EXPECT_EQ(c.poll_max_secs, 15u);
    EXPECT_EQ(c.drop_window_secs, 3600);
    // Exact double comparison works here because the expected value is the same literal the
    // default is built from; no arithmetic is involved.
    EXPECT_EQ(c.drop_pct, 0.1);
    EXPECT_EQ(c.sound, NotifySound::Default);
    EXPECT_EQ(c.font_size, FontSize::Normal);
}

// A watch object needs only id and url. The rest default to direction Low, empty criteria, and
// notify_new on with the other two notify flags off.
TEST(WatcherConfig_deserialize, watch_with_only_id_and_url_takes_the_defaults)
{
    Watch w = only_watch(R"({"watches": [{"url": "u", "id": "a"}]})");
    EXPECT_EQ(w.id, "a");
    EXPECT_EQ(w.url, "u");
    EXPECT_FALSE(w.name);
    EXPECT_EQ(w.direction, WatchDirection::Low);
    // An absent criteria key must compare equal to a default-constructed MatchCriteria, not just
    // have empty fields.
    EXPECT_EQ(w.criteria, MatchCriteria {});
    EXPECT_TRUE(w.notify_new);
    EXPECT_FALSE(w.notify_new_lowest);
    EXPECT_FALSE(w.notify_sold);
}

// Each case pairs an input that must parse with a predicate over the result. One table covers key
// order, unknown keys, positional arrays, enum forms, escapes and integer extremes.
TEST(WatcherConfig_deserialize, accepted_forms)
{
    struct Case {
        const char* name;
        const char* text;
        // A captureless lambda converts to this function pointer, so every case can carry its own
        // check inline.
        bool (*check)(const WatcherConfig&);
    } cases[] = {
        { "sorted keys as the window writes them",
            R"({"drop_pct":0.2,"font_size":"x_large","poll_max_secs":30,"poll_min_secs":4,)"
            R"("sound":"sms","watches":[{"criteria":{"exclude_keywords":["x"],"max_price":9},)"
            R"("direction":"high","id":"a","notify_sold":true,"url":"u"}]})",
            [](const WatcherConfig& c) {
                // The keys are in alphabetical order, not the order the fields are declared in, so
                // the reader must not depend on key order.
                return c.drop_pct == 0.2 && c.font_size == FontSize::XLarge && c.poll_max_secs == 30
                    && c.poll_min_secs == 4 && c.sound == NotifySound::Sms
                    && c.watches[0].direction == WatchDirection::High
                    && c.watches[0].criteria.max_price == 9
                    && c.watches[0].criteria.exclude_keywords == std::vector<std::string> { "x" }
                    && c.watches[0].notify_sold;
            } },
        { "unknown keys at every level, with any values, even repeated",
            R"({"zz":{"a":[1,{"b":null}]},"zz":2,"watches":[{"id":"a","url":"u","x":[[[]]],)"
            R"("criteria":{"weird":{"max_price":1},"min_price":3}}],"policy":{"q":true}})",
            [](const WatcherConfig& c) {
                // The max_price nested inside the unknown "weird" object must not leak into the
                // criteria. The repeated unknown key "zz" is accepted, although a repeated known
                // key is rejected.
                return c.watches[0].criteria.min_price == 3 && !c.watches[0].criteria.max_price;
            } },
        { "root array holding only an empty array", "[[]]",
            [](const WatcherConfig& c) { return c == WatcherConfig {}; } },
        { "watch as its first four positional values",
            R"({"watches":[["a",null,"high","u"]]})",
            [](const WatcherConfig& c) {
                // The positional order is id, name, direction, url. The name slot holds null and
                // fields past the fourth take their defaults, so notify_new is still true.
                const Watch& w = c.watches[0];
                return w.id == "a" && !w.name && w.direction == WatchDirection::High && w.url == "u"
                    && w.criteria == MatchCriteria {} && w.notify_new;
            } },
        { "positional criteria and policy",
            R"({"watches":[{"id":"a","url":"u","criteria":[null,7,["eq",3]]}],"policy":[1,2]})",
            [](const WatcherConfig& c) {
                // Positional criteria follow the field order that serialize writes.
                // [null,7,["eq",3]] leaves max_price empty, sets min_price to 7 and sets quantity
                // to Eq 3. Policy [1,2] fills the quiet start and end hours.
                const auto& cr = c.watches[0].criteria;
                return cr.min_price == 7 && cr.quantity == std::pair { CmpOp::Eq, std::int64_t { 3 } }
                    && c.policy.quiet_start_hour == 1 && c.policy.quiet_end_hour == 2;
            } },
        { "quantity null is no condition", R"({"watches":[{"id":"a","url":"u","criteria":{"quantity":null}}]})",
            [](const WatcherConfig& c) { return !c.watches[0].criteria.quantity; } },
        { "quantity pair", R"({"watches":[{"id":"a","url":"u","criteria":{"quantity":["gte",-10]}}]})",
            [](const WatcherConfig& c) {
                return c.watches[0].criteria.quantity == std::pair { CmpOp::Gte, std::int64_t { -10 } };
            } },
        { "drop_pct 1 reads as 1.0", R"({"watches":[],"drop_pct":1})",
            [](const WatcherConfig& c) { return c.drop_pct == 1.0; } },
        { "any hour up to 255", R"({"watches":[],"policy":{"quiet_start_hour":99,"quiet_end_hour":255}})",
            [](const WatcherConfig& c) { return c.policy.quiet_start_hour == 99 && c.policy.quiet_end_hour == 255; } },
        { "enumerations as one-member objects with null",
            R"({"watches":[{"id":"a","url":"u","direction":{"high":null}}],"sound":{"im":null}})",
            [](const WatcherConfig& c) {
                // An enum may also be written as an object with exactly one key whose value is
                // null. The rejected cases show that true as the value, two keys, or no key all
                // fail.
                return c.watches[0].direction == WatchDirection::High && c.sound == NotifySound::Im;
            } },
        { "escapes resolved, Korean kept",
            R"({"watches":[{"id":"\u0061\"\n","url":"u","name":"바로템"}]})",
            [](const WatcherConfig& c) { return c.watches[0].id == "a\"\n" && c.watches[0].name == "바로템"; } },
        { "whitespace and line breaks around the root", " \t\r\n{\"watches\":[]}\n\n  \r\n",
            [](const WatcherConfig& c) { return c.watches.empty(); } },
        { "largest values of the integer types",
            R"({"watches":[{"id":"a","url":"u","criteria":{"max_price":9223372036854775807,"min_price":-9223372036854775808}}],"poll_min_secs":18446744073709551615})",
            [](const WatcherConfig& c) {
                // Both ends of int64 and the top of uint64 parse exactly. One past either limit is
                // rejected with the field path.
                return c.poll_min_secs == UINT64_MAX && c.watches[0].criteria.max_price == INT64_MAX
                    && c.watches[0].criteria.min_price == INT64_MIN;
            } },
        { "keyword lists keep order, empties, escapes and repeats",
            R"({"watches":[{"id":"a","url":"u","criteria":{"include_keywords":["검 활","","a\"b","검 활"],)"
            R"("exclude_keywords":[],"exclude_sellers":["\u0078"]}}]})",
            [](const WatcherConfig& c) {
                const auto& k = c.watches[0].criteria;
                return k.include_keywords == std::vector<std::string> { "검 활", "", "a\"b", "검 활" }
                    && k.exclude_keywords.empty() && k.exclude_sellers == std::vector<std::string> { "x" };
            } },
    };
    // ASSERT_OK returns from the whole test on the first failing case, so a later case is never
    // checked against a missing value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = WatcherConfig::deserialize(c.text);
        ASSERT_OK(config);
        EXPECT_TRUE(c.check(*config));
    }
}

// Every input must fail as a whole, never producing a partial config. The message must contain the
// given fragment, which is usually a path such as /watches/0/id. Explicit null for policy, watches
// or sound counts as a wrong type, not as absence, and a repeated known key fails even with equal
// values.
TEST(WatcherConfig_deserialize, rejected_inputs_fail_whole_with_a_located_message)
{
    struct Case {
        const char* name;
        const char* text;
        const char* in_message; // a piece the message must hold
    } cases[] = {
        { "empty text", "", "구문" },
        { "whitespace only", " \n\t", "구문" },
        { "null root", "null", "WatcherConfig" },
        { "string root", "\"x\"", "WatcherConfig" },
        { "empty object", "{}", "\"watches\"" },
        { "empty root array", "[]", "watches" },
        { "byte-order mark", "\xEF\xBB\xBF{\"watches\":[]}", "BOM" },
        { "second value after the root", "{\"watches\":[]} {}", "구문" },
        { "form feed is no whitespace", "{\"watches\":[]}\f", "구문" },
        { "too many positional values", "[[],null,5,15,3600,0.1,\"default\",\"normal\",1]",
            "최대 8개" },
        { "watch array shorter than four", R"({"watches":[["a",null,"low"]]})", "/watches/0" },
        { "watch without url", R"({"watches":[{"id":"a","url":"u"},{"id":"b"}]})", "\"url\"" },
        { "repeated key in a watch's criteria",
            R"({"watches":[{"id":"a","url":"u","criteria":{"max_price":1,"max_price":1}}]})",
            "/watches/0/criteria" },
        { "repeated root key even with null values",
            R"({"watches":[],"policy":null,"policy":null})", "중복" },
        { "null policy", R"({"watches":[],"policy":null})", "/policy" },
        { "null watches", R"({"watches":null})", "/watches" },
        { "null sound", R"({"watches":[],"sound":null})", "/sound" },
        { "object id", R"({"watches":[{"id":{"a":[1]},"url":"u"}]})",
            "(객체 발견) (위치 \"/watches/0/id\")" },
        { "array in a keyword list",
            R"({"watches":[{"id":"a","url":"u","criteria":{"include_keywords":["k",["x"]]}}]})",
            "(배열 발견) (위치 \"/watches/0/criteria/include_keywords/1\")" },
        { "quantity with one element",
            R"({"watches":[{"id":"a","url":"u","criteria":{"quantity":["eq"]}}]})", "/quantity" },
        { "quantity with three elements",
            R"({"watches":[{"id":"a","url":"u","criteria":{"quantity":["eq",1,2]}}]})",
            "/quantity" },
        { "quantity amount before name",
            R"({"watches":[{"id":"a","url":"u","criteria":{"quantity":[1,"eq"]}}]})",
            "/quantity/0" },
        { "negative poll_min_secs", R"({"watches":[],"poll_min_secs":-1})", "/poll_min_secs" },
        { "fraction for an integer", R"({"watches":[],"poll_min_secs":1.5})", "/poll_min_secs" },
        { "fraction even when whole", R"({"watches":[],"drop_window_secs":3600.0})",
            "/drop_window_secs" },
        { "exponent for an integer", R"({"watches":[],"poll_max_secs":1e1})", "/poll_max_secs" },
        { "integer beyond 64 bits", R"({"watches":[],"poll_max_secs":18446744073709551616})",
            "/poll_max_secs" },
        { "signed integer beyond its range",
            R"({"watches":[{"id":"a","url":"u","criteria":{"max_price":9223372036854775808}}]})",
            "max_price" },
        { "hour 256", R"({"watches":[],"policy":{"quiet_start_hour":256}})", "quiet_start_hour" },
        { "string for a number", R"({"watches":[],"poll_min_secs":"5"})", "/poll_min_secs" },
        { "number for a boolean", R"({"watches":[{"id":"a","url":"u","notify_new":1}]})",
            "notify_new" },
        { "number for a string", R"({"watches":[{"id":1,"url":"u"}]})", "/watches/0/id" },
        { "non-string keyword",
            R"({"watches":[{"id":"a","url":"u","criteria":{"include_keywords":["a",1]}}]})",
            "/include_keywords/1" },
        { "non-string keyword first",
            R"({"watches":[{"id":"a","url":"u","criteria":{"exclude_keywords":[null,"a"]}}]})",
            "(null 발견) (위치 \"/watches/0/criteria/exclude_keywords/0\")" },
        { "object after strings in a keyword list",
            R"({"watches":[{"id":"a","url":"u","criteria":{"exclude_sellers":["a","b",{"c":1},"d"]}}]})",
            "(객체 발견) (위치 \"/watches/0/criteria/exclude_sellers/2\")" },
        { "object for a keyword list",
            R"({"watches":[{"id":"a","url":"u","criteria":{"include_keywords":{"a":"b"}}}]})",
            "(객체 발견) (위치 \"/watches/0/criteria/include_keywords\")" },
        { "sound as a number", R"({"watches":[],"sound":1})", "/sound" },
        { "name in other letter case", R"({"watches":[],"sound":"Default"})", "\"Default\"" },
        { "name with a blank", R"({"watches":[],"font_size":"normal "})",
            "\"small\", \"normal\", \"large\", \"x_large\"" },
        { "x_large with a hyphen", R"({"watches":[],"font_size":"x-large"})", "x-large" },
        { "enum object with true",
            R"({"watches":[{"id":"a","url":"u","direction":{"high":true}}]})", "direction" },
        { "enum object with two members",
            R"({"watches":[{"id":"a","url":"u","direction":{"high":null,"low":null}}]})",
            "direction" },
        { "empty enum object", R"({"watches":[{"id":"a","url":"u","direction":{}}]})",
            "direction" },
        { "invalid UTF-8 in a string", "{\"watches\":[{\"id\":\"\xC3\x28\",\"url\":\"u\"}]}",
            "구문" },
        { "truncated text", R"({"watches":[{"id":"a","url":"u")", "구문" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = WatcherConfig::deserialize(c.text);
        // Only a substring is matched, so the wording around the path can change without breaking
        // these cases.
        EXPECT_ERROR_THAT(config, testing::HasSubstr(c.in_message));
    }
}

// The closing brace that breaks the array is the fourteenth byte of the text, and the message must
// name that position.
TEST(WatcherConfig_deserialize, syntax_errors_name_the_byte_offset)
{
    auto config = WatcherConfig::deserialize("{\"watches\": [}");
    EXPECT_ERROR_THAT(config, testing::HasSubstr("바이트 14"));
}

TEST(WatcherConfig_deserialize, deep_nesting_where_a_record_is_read_fails_at_that_place)
{
    std::string deep = std::string(200, '[') + std::string(200, ']');
    // The nesting here is only about 203 levels, but it sits under criteria, which is read as a
    // record. The failure must therefore be reported at that path rather than skipped.
    auto config = WatcherConfig::deserialize(R"({"watches":[{"id":"a","url":"u","criteria":)" + deep + "}]}");
    EXPECT_ERROR_THAT(config, testing::HasSubstr("/watches/0/criteria"));
}

// A well-formed value under a key that no record reads is skipped however
// deep it nests, at every level of the file; only values that are read meet
// the nesting limit.
TEST(WatcherConfig_deserialize, unknown_values_are_skipped_at_any_depth)
{
    // 100000 levels is far beyond the 512 that read values are allowed (see the next test). These
    // cases pass only if unread values escape that limit.
    auto arrays = std::string(100000, '[') + std::string(100000, ']');
    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"k\":";
    // The innermost value is the number 1, followed by 100000 closing braces that balance the
    // openings.
    objects += "1" + std::string(100000, '}');
    const std::string watch = R"({"id":"a","url":"u")";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        { "at the root", "{\"junk\":" + arrays + ",\"watches\":[" + watch + "}]}" },
        { "objects at the root", "{\"watches\":[" + watch + "}],\"junk\":" + objects + "}" },
        { "in a watch", "{\"watches\":[" + watch + ",\"x\":" + arrays + "}]}" },
        { "in the criteria",
            "{\"watches\":[" + watch + ",\"criteria\":{\"x\":" + objects + "}}]}" },
        { "in the policy", "{\"policy\":{\"x\":" + arrays + "},\"watches\":[" + watch + "}]}" },
    };
    // Each placement must still yield the single watch with id "a". This proves that skipping the
    // junk did not swallow or shift the fields around it.
    for (const auto& c : cases) {
        auto config = WatcherConfig::deserialize(c.text);
        ASSERT_OK(config) << c.name;
        ASSERT_EQ(config->watches.size(), 1u) << c.name;
        EXPECT_EQ(config->watches[0].id, "a") << c.name;
    }
    // Skipped is not unchecked: a deep value that is not well-formed fails.
    auto broken = WatcherConfig::deserialize(
        "{\"junk\":" + std::string(100000, '[') + "}" + ",\"watches\":[]}");
    // The stray brace is byte 100009 counting from one: the 8 bytes of {"junk": plus 100000
    // brackets come before it. This matches the counting used for byte 14 above.
    EXPECT_ERROR_THAT(broken, testing::HasSubstr("JSON 구문 오류(바이트 100009)"));
}

TEST(WatcherConfig_deserialize, unknown_values_within_the_nesting_limit_are_skipped)
{
    // 512 levels with the outer object, and again inside a watch.
    auto deep = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // The outer object plus deep(511) makes 512 levels. Inside the watch, the root object, the
    // watches array, the watch, and the object under "x" add four levels to deep(508), again 512.
    auto c = read_ok("{\"junk\":" + deep(511)
        + ",\"watches\":[{\"id\":\"a\",\"url\":\"u\",\"x\":{\"y\":" + deep(508) + "}}]}");
    ASSERT_EQ(c.watches.size(), 1u);
    EXPECT_EQ(c.watches[0].id, "a");
}

TEST(WatcherConfig_deserialize, positional_records_count_the_values_they_drop)
{
    // The array holds 11 values: "a", null, "low", "u", null, true, false, false, [1,[2]],
    // {"z":3}, "x". Each nested array or object counts as one value.
    auto config = WatcherConfig::deserialize(
        R"({"watches":[["a",null,"low","u",null,true,false,false,[1,[2]],{"z":3},"x"]]})");
    // The full message is compared, so both the limit of 8 and the found count of 11 must appear,
    // along with the path of the offending watch.
    EXPECT_ERROR(config,
        "Watch 레코드의 값은 최대 8개입니다(11개 발견) (위치 \"/watches/0\")");
}

TEST(WatcherConfig_serialize, sample_matches_the_golden_pretty_layout)
{
    // The sample config's pretty output must equal the fixture file byte for byte, so any change
    // in indentation, key order or number format shows up here.
    EXPECT_EQ(sample_config().serialize(), test_support::fixture("sample_cfg.json"));
}

// Fills every field with edge values, writes them, reads them back and requires equality. It then
// probes the text for specific escape and layout forms.
TEST(WatcherConfig_serialize, round_trips_every_kind_of_value)
{
    WatcherConfig c;
    // Policy brace order is quiet start hour, quiet end hour, then minimum interval.
    c.policy = { 22, 7, 600 };
    c.poll_min_secs = 3;
    c.poll_max_secs = UINT64_MAX;
    // drop_window_secs is signed, so a negative value must survive the round trip.
    c.drop_window_secs = -5;
    // One third has no short decimal form. Equality after reading back requires the writer to emit
    // enough digits to recover the same double.
    c.drop_pct = 1.0 / 3.0;
    c.sound = NotifySound::Silent;
    c.font_size = FontSize::XLarge;
    Watch w;
    w.id = "id \"quoted\" \\ / \x01\x1f\x7f";
    w.name = "이름\t탭";
    w.direction = WatchDirection::High;
    w.url = "https://x/y?a=1&b=2";
    w.criteria.max_price = INT64_MAX;
    w.criteria.min_price = INT64_MIN;
    w.criteria.quantity = { CmpOp::Lte, 0 };
    w.criteria.include_keywords = { "", "검 활" };
    w.criteria.require_all_keywords = true;
    w.criteria.exclude_keywords = { "\b\f\n\r" };
    w.criteria.exclude_sellers = { "s" };
    w.criteria.online_only = true;
    w.notify_new = false;
    w.notify_new_lowest = true;
    w.notify_sold = true;
    // The second watch sets only id and url. It is the source of the "name": null and empty-list
    // forms checked below.
    c.watches = { w, Watch { .id = "b", .url = "c" } };

    std::string text = c.serialize();
    auto back = WatcherConfig::deserialize(text);
    ASSERT_OK(back) << text;
    EXPECT_EQ(*back, c);
    EXPECT_NE(text.find(R"("id": "id \"quoted\" \\ / \u0001\u001f)" "\x7f" R"(",)"), std::string::npos) << text;
    EXPECT_NE(text.find("\"name\": \"이름\\t탭\""), std::string::npos);
    // In the pretty layout each array element sits on its own line, two spaces deeper than the
    // closing bracket. This holds even for the two-element quantity pair.
    EXPECT_NE(text.find("\"quantity\": [\n          \"lte\",\n          0\n        ],"), std::string::npos) << text;
    EXPECT_NE(text.find("\"name\": null"), std::string::npos);
    EXPECT_NE(text.find("\"include_keywords\": [],"), std::string::npos);
    // The pretty text ends at the closing brace with no trailing newline.
    EXPECT_NE(text.back(), '\n');
}

// The compact form has no spaces. Keys appear in field declaration order, not sorted, and empty
// optionals are written as null rather than left out.
TEST(MatchCriteria_serialize, compact_text)
{
    struct Case {
        MatchCriteria criteria;
        const char* text;
    } cases[] = {
        { {}, R"({"max_price":null,"min_price":null,"quantity":null,"include_keywords":[],)"
              R"("require_all_keywords":false,"exclude_keywords":[],"exclude_sellers":[],"online_only":false})" },
        { { .max_price = 1100, .quantity = std::pair { CmpOp::Gte, std::int64_t { 10 } },
              .include_keywords = { "검 활", "a\"b" }, .exclude_sellers = { "x", "y" }, .online_only = true },
            R"({"max_price":1100,"min_price":null,"quantity":["gte",10],"include_keywords":["검 활","a\"b"],)"
            R"("require_all_keywords":false,"exclude_keywords":[],"exclude_sellers":["x","y"],"online_only":true})" },
    };
    // Each case compares the whole string, so field order, null placement and escaping are all
    // fixed by these two examples.
    for (const auto& c : cases)
        EXPECT_EQ(c.criteria.serialize(), c.text);
}

} // namespace quorvel::records
