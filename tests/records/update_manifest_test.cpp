// Reading update manifests: the accepted forms and the rejected ones.

#include "records/update_manifest.hpp"
#include "support/expect_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::records {

// Each text must deserialize without error and compare equal, as a whole, to its expected
// manifest: object keys may come in any order, unknown keys of any depth are skipped, the array
// form is read by position, and whitespace around the document is allowed.
TEST(UpdateManifest_deserialize, accepted_forms)
{
    // Only the three fields both forms must carry; every other member keeps its default, so the
    // three-element array and the three-key object must leave them untouched.
    const UpdateManifest three { .version = "1.7.0", .url = "https://h/q", .sha256 = "ab" };
    // Spaces and letter case in version and sha256 are expected back exactly as written, so
    // deserialize neither trims nor lowercases them.
    const UpdateManifest full { .version = " 1.7.0 ",
        .url = "https://h/q",
        .sha256 = "AB ",
        .notes = "고침\n둘째 줄",
        .force = true,
        .sig = "00ff" };
    struct Case {
        std::string text;
        UpdateManifest expected;
    } cases[] = {
        { R"({"version":"1.7.0","url":"https://h/q","sha256":"ab"})", three },
        { R"({"sha256":"ab","extra":{"deep":[1,2,null]},"url":"https://h/q","version":"1.7.0","x":1})",
            three },
        { R"(["1.7.0","https://h/q","ab"])", three },
        // A value no reader reads is skipped however deep it nests.
        { R"({"version":"1.7.0","url":"https://h/q","sha256":"ab","deep":)"
                + std::string(100000, '[') + std::string(100000, ']') + "}",
            three },
        { " \t\r\n[\"1.7.0\",\"https://h/q\",\"ab\"] \n", three },
        { R"({"version":" 1.7.0 ","url":"https://h/q","sha256":"AB ","notes":"고침\n둘째 줄","force":true,"sig":"00ff"})",
            full },
        { R"([" 1.7.0 ","https://h/q","AB ","고침\n둘째 줄",true,"00ff"])", full },
    };
    for (const auto& c : cases) {
        auto m = UpdateManifest::deserialize(c.text);
        ASSERT_OK(m) << c.text;
        EXPECT_EQ(*m, c.expected) << c.text;
    }
}

// Each text must fail, and its error message must contain the case's fragment, such as the missing
// or repeated key, the JSON pointer of a value of the wrong type, "6" for an array of two or seven
// elements, or "BOM" for a leading byte-order mark.
TEST(UpdateManifest_deserialize, rejected_forms_name_the_fault)
{
    struct Case {
        const char* text;
        // Matched as a substring, so the rest of the message may change without breaking the case.
        const char* in_message;
    } cases[] = {
        { R"({"version":"1.7.0","url":"u"})", "sha256" },
        { R"({"version":"1.7.0","url":"u","sha256":"ab","version":"9"})", "version" },
        { R"({"version":"1.7.0","url":"u","sha256":"ab","force":"true"})", "/force" },
        { R"({"version":"1.7.0","url":"u","sha256":"ab","notes":null})", "/notes" },
        { R"({"version":1.7,"url":"u","sha256":"ab"})", "/version" },
        // A container where a string belongs is named by its kind, unread.
        { R"({"version":"1.7.0","url":"u","sha256":"ab","notes":[1,[2,{}]]})",
            "문자열이(가) 필요합니다(배열 발견) (위치 \"/notes\")" },
        { R"({"version":"1.7.0","url":"u","sha256":"ab"} x)", "JSON" },
        { R"({"version":"1.7.0","url":"u","sha256":"ab"}{})", "JSON" },
        { R"(["1.7.0","u"])", "6" },
        { R"(["1.7.0","u","ab","n",false,"s",7])", "6" },
        { R"("1.7.0")", "UpdateManifest" },
        { "", "JSON" },
        { "\xEF\xBB\xBF{\"version\":\"1\",\"url\":\"u\",\"sha256\":\"ab\"}", "BOM" },
    };
    for (const auto& c : cases) {
        auto m = UpdateManifest::deserialize(c.text);
        EXPECT_ERROR_THAT(m, testing::HasSubstr(c.in_message)) << c.text;
    }
}

} // namespace quorvel::records
