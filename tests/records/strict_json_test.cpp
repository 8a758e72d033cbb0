// The strict JSON reader: its nesting limit and the shapes that skip what no
// reader reads.

#include "records/strict_json.hpp"
#include "support/expect_error.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace quorvel::records {

using strict_json::Field;
using strict_json::Shape;
using strict_json::Value;

TEST(strict_json_check_nesting, fails_at_the_bracket_one_level_past_the_limit)
{
    struct Case {
        const char* name;
        std::string text;
        std::string error; // empty: accepted
    };
    std::string at_limit = std::string(512, '[') + std::string(512, ']');
    std::string past_limit = std::string(513, '{');
    const Case cases[] = {
        { "512 arrays", at_limit, "" },
        { "513 arrays", "[" + at_limit + "]",
            "JSON 구문 오류(바이트 513): 중첩이 512단계를 넘습니다" },
        { "objects count too", "  " + std::string(513, '{'),
            "JSON 구문 오류(바이트 515): 중첩이 512단계를 넘습니다" },
        { "mixed after closed siblings", "[[],[]," + std::string(512, '{'),
            "JSON 구문 오류(바이트 519): 중첩이 512단계를 넘습니다" },
        { "brackets in strings do not count", "[\"" + std::string(1000, '[') + "\"]", "" },
        { "an escaped quote does not end the string", "[\"\\\"" + std::string(1000, '[') + "\"]",
            "" },
        { "stray closers do not lower the count", std::string(600, ']') + std::string(513, '['),
            "JSON 구문 오류(바이트 1113): 중첩이 512단계를 넘습니다" },
    };
    for (const auto& c : cases) {
        auto checked = strict_json::check_nesting(c.text);
        if (c.error.empty())
            EXPECT_OK(checked) << c.name;
        else
            EXPECT_ERROR(checked, c.error) << c.name;
    }
}

// Without a shape every value is kept: one nested past the limit fails at
// the bracket that opens the level too many, before the rest is read.
TEST(strict_json_parse, rejects_a_kept_value_nested_past_the_limit)
{
    std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    auto value = strict_json::parse(deep);
    EXPECT_ERROR(value, "JSON 구문 오류(바이트 517): 중첩이 512단계를 넘습니다");
    // Brackets inside strings before it do not shift the offset.
    std::string after_text = "[\"[{\\\"\"," + std::string(512, '[') + std::string(513, ']');
    EXPECT_ERROR(
        strict_json::parse(after_text), "JSON 구문 오류(바이트 520): 중첩이 512단계를 넘습니다");
}

namespace {

constexpr std::array<Field, 1> inner_fields { { { "keep" } } };
constexpr Shape inner_shape { Shape::Kind::Record, inner_fields, nullptr };
constexpr Shape inner_list { Shape::Kind::List, {}, &inner_shape };
constexpr std::array<Field, 2> outer_fields { { { "n" }, { "list", false, &inner_list } } };
constexpr Shape outer_shape { Shape::Kind::Record, outer_fields, nullptr };
constexpr Shape map_shape { Shape::Kind::Map, {}, &inner_shape };
constexpr Shape scalar_shape { Shape::Kind::Scalar, {}, nullptr };
constexpr Shape scalar_list { Shape::Kind::List, {}, &scalar_shape };

} // namespace

TEST(strict_json_parse, a_shape_keeps_only_the_members_it_names)
{
    auto value = strict_json::parse(
        R"({"x":[1,2,{"y":"z"}],"n":1,"list":[{"keep":[1,{"a":2}],"drop":"s"},["k",7,8]],"n":2})",
        &outer_shape);
    ASSERT_OK(value);
    ASSERT_EQ(value->members().size(), 3u); // both "n" kept, so readers see the repeat
    EXPECT_EQ(value->members()[0].key, "n");
    EXPECT_EQ(value->members()[2].key, "n");
    const Value& list = value->members()[1].value;
    ASSERT_EQ(list.items().size(), 2u);
    ASSERT_EQ(list.items()[0].members().size(), 1u);
    EXPECT_EQ(list.items()[0].members()[0].key, "keep");
    // A value the shape leaves open is kept as written.
    EXPECT_EQ(list.items()[0].members()[0].value.items().size(), 2u);
    EXPECT_EQ(list.items()[0].members()[0].value.items()[1].members()[0].key, "a");
    // A positional record keeps its members' values and counts the rest.
    ASSERT_EQ(list.items()[1].items().size(), 1u);
    EXPECT_EQ(list.items()[1].items()[0].s, "k");
    EXPECT_EQ(list.items()[1].skipped_items(), 2u);
}

TEST(strict_json_parse, a_map_shape_keeps_every_key_and_a_mismatched_container_stays_empty)
{
    auto map = strict_json::parse(R"({"a":{"keep":1,"x":2},"b":[]})", &map_shape);
    ASSERT_OK(map);
    ASSERT_EQ(map->members().size(), 2u);
    EXPECT_EQ(map->members()[0].value.members().size(), 1u);

    // An object where a list belongs, an array where a map belongs: the
    // kind is kept for the reader's message, the content is not built.
    auto outer = strict_json::parse(R"({"list":{"keep":1}})", &outer_shape);
    ASSERT_TRUE(outer.has_value());
    EXPECT_EQ(outer->members()[0].value.kind, Value::Kind::Object);
    EXPECT_TRUE(outer->members()[0].value.members().empty());
    auto array = strict_json::parse(R"([{"keep":1},2])", &map_shape);
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(array->kind, Value::Kind::Array);
    EXPECT_TRUE(array->items().empty());
}

TEST(strict_json_parse, skipped_values_are_still_checked_for_syntax)
{
    auto value = strict_json::parse(R"({"x":[1,},"n":1})", &outer_shape);
    EXPECT_ERROR_THAT(value, testing::HasSubstr("JSON 구문 오류(바이트 9)"));
}

// A syntax error says in words what is wrong and at which byte; none of
// the JSON library's own English message reaches the user.
TEST(strict_json_parse, a_syntax_error_says_what_is_wrong_in_words)
{
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        { "", "JSON 구문 오류(바이트 1): 내용이 중간에 끝납니다" },
        { R"({"a":[1,2)", "JSON 구문 오류(바이트 10): 내용이 중간에 끝납니다" },
        { R"({"a":"b)", "JSON 구문 오류(바이트 8): 문자열이 닫히지 않은 채 끝납니다" },
        { R"({"a":tru})", "JSON 구문 오류(바이트 9): 알 수 없는 값입니다" },
        { R"({"a":-})", "JSON 구문 오류(바이트 7): 잘못된 숫자입니다" },
        { R"({"a":1} x)", "JSON 구문 오류(바이트 9): 알 수 없는 값입니다" },
        { R"({"a":1} 2)", "JSON 구문 오류(바이트 9): 값 뒤에 다른 내용이 있습니다" },
        { R"({"a":1,})", "JSON 구문 오류(바이트 8): 이 자리에 올 수 없는 기호입니다" },
    };
    for (const auto& c : cases) {
        auto value = strict_json::parse(c.text);
        EXPECT_ERROR(value, c.error) << c.text;
    }
}

TEST(strict_json_parse, a_scalar_shape_keeps_a_container_empty)
{
    auto value = strict_json::parse(R"(["s",1,null,[1,[2]],{"k":{"x":1}}])", &scalar_list);
    ASSERT_OK(value);
    ASSERT_EQ(value->items().size(), 5u);
    EXPECT_EQ(value->items()[0].s, "s");
    EXPECT_EQ(value->items()[1].u, 1u);
    EXPECT_EQ(value->items()[2].kind, Value::Kind::Null);
    EXPECT_EQ(value->items()[3].kind, Value::Kind::Array);
    EXPECT_TRUE(value->items()[3].items().empty());
    EXPECT_EQ(value->items()[4].kind, Value::Kind::Object);
    EXPECT_TRUE(value->items()[4].members().empty());
}

// What a shape does not read is skipped by counting levels, however deep:
// a member the record does not name, an item beyond a positional record's
// members, and the content of a container where a scalar is read.
TEST(strict_json_parse, skips_what_the_shape_does_not_read_at_any_depth)
{
    const std::string arrays = std::string(200000, '[') + std::string(200000, ']');
    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"k\":[";
    for (int i = 0; i < 100000; ++i)
        objects += "]}";
    struct Case {
        const char* name;
        std::string text;
        const Shape* shape;
    } cases[] = {
        { "unnamed member", "{\"x\":" + arrays + ",\"n\":1}", &outer_shape },
        { "unnamed member of objects", "{\"n\":1,\"x\":" + objects + "}", &outer_shape },
        { "inside a list's record", "{\"n\":1,\"list\":[{\"keep\":2,\"y\":" + objects + "}]}",
            &outer_shape },
        { "beyond a positional record", "[1,[]," + arrays + "]", &outer_shape },
        { "where a scalar is read", "[" + arrays + "]", &scalar_list },
    };
    for (const auto& c : cases) {
        auto value = strict_json::parse(c.text, c.shape);
        ASSERT_OK(value) << c.name;
    }
    auto kept = strict_json::parse("{\"x\":" + objects + ",\"n\":1}", &outer_shape);
    ASSERT_OK(kept);
    ASSERT_EQ(kept->members().size(), 1u);
    EXPECT_EQ(kept->members()[0].key, "n");
}

} // namespace quorvel::records
