// The configuration as a generic document: read by the record readers' own
// rules, written pretty and sorted, at any depth.

#include "records/json_document.hpp"

#include "records/strict_json.hpp"
#include "support/expect_error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::records {

using nlohmann::json;

namespace {
std::string nested(std::size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}
} // namespace

// Whatever the record readers' parse says of a text, the document reader
// says too, in the same words; what they skip it keeps.
TEST(parse_json_document, accepts_and_refuses_what_the_record_parse_does)
{
    const std::string cases[] = {
        "{\"a\": 1} \n\t ",
        "{\"a\": 1} x",
        "\xEF\xBB\xBF{}",
        "{\"a\": [1, }",
        "",
        "[1, 2]",
        "\"text\"",
        "{\"junk\": " + nested(600) + "}",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        auto record = strict_json::parse(text, nullptr);
        auto document = parse_json_document(text);
        const bool nesting_refused
            = !record && record.error().message().find("중첩이") != std::string::npos;
        if (nesting_refused) {
            // Kept whole by the record parse, skipped by a record reader:
            // the document keeps it.
            ASSERT_OK(document);
            EXPECT_EQ((*document)["junk"], json::parse(nested(600)));
            continue;
        }
        ASSERT_EQ(record.has_value(), document.has_value());
        if (!record) {
            EXPECT_ERROR(document, record.error().message());
        }
    }
}

TEST(write_json_document, writes_the_pretty_sorted_layout_at_any_depth)
{
    json document = json::parse(R"({"b": [], "a": {"d": 1, "c": {}}, "f": 0.1, "g": -3,
        "h": 18446744073709551615, "s": "\"탭\t\u0001", "n": null, "t": true})");
    auto written = write_json_document(document);
    ASSERT_OK(written);
    EXPECT_EQ(*written, document.dump(2));

    // Deeper than the toolkit's own writer could recurse safely: no
    // recursion here, and the text reads back to the same value.
    json deep = json::parse("{\"k\": " + nested(2000) + "}");
    auto deep_text = write_json_document(deep);
    ASSERT_OK(deep_text);
    EXPECT_EQ(json::parse(*deep_text), deep);

    EXPECT_ERROR(write_json_document(json { { "k", "\xff" } }), "유효하지 않은 UTF-8 문자열");
    EXPECT_ERROR(write_json_document(json { { "\xff", 1 } }), "유효하지 않은 UTF-8 문자열");
    // Its pretty form would outgrow what any reader reads.
    auto too_deep = parse_json_document(nested(100000));
    ASSERT_OK(too_deep);
    EXPECT_ERROR(write_json_document(*too_deep), "파일이 너무 큽니다(최대 64 MiB)");
}

} // namespace quorvel::records
