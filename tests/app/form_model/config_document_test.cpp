// Reading and writing cfg.json as a document from the window.

#include "app/form_model/config_document.hpp"
#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <filesystem>

namespace quorvel::app::form_model {

using nlohmann::json;
using test_support::TempDir;

// A missing file fails at reading and text after the JSON value fails at parsing. Trailing white
// space alone is accepted.
TEST(read_config_value, reports_read_and_parse_failures_with_their_cause)
{
    TempDir dir;
    test_support::write_file(dir / "trailing.json", "{\"a\": 1} x");
    test_support::write_file(dir / "spaces.json", "{\"a\": 1} \n\t ");
    auto missing = read_config_value((dir / "none.json").string());
    EXPECT_ERROR_STARTS_WITH(missing, "설정 읽기 실패: ");
    auto trailing = read_config_value((dir / "trailing.json").string());
    ASSERT_FALSE(trailing);
    EXPECT_ERROR_STARTS_WITH(trailing, "설정 파싱 실패: ");
    auto spaces = read_config_value((dir / "spaces.json").string());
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
    // The relative link target resolves inside the same directory as the link.
    std::filesystem::create_symlink("real.json", link);

    json document = json::parse(R"({"b": [], "a": {"d": 1, "c": {}}, "f": 0.1})");
    // Writing through the link replaces the target's content. The link stays a link and the target
    // keeps its 0600 mode.
    ASSERT_TRUE(write_config_value(link.string(), document));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The output is indented by two spaces, with every object's keys in sorted order and no
    // trailing newline.
    EXPECT_EQ(test_support::read_file(real),
        "{\n  \"a\": {\n    \"c\": {},\n    \"d\": 1\n  },\n  \"b\": [],\n  \"f\": 0.1\n}");
    struct stat st { };
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto no_folder = write_config_value((dir / "missing" / "cfg.json").string(), document);
    ASSERT_FALSE(no_folder);
    EXPECT_ERROR_STARTS_WITH(no_folder, "설정 쓰기 실패: ");
    // A lone 0xFF byte is not valid UTF-8, so serializing fails before anything is written.
    auto invalid = write_config_value(real.string(), json { { "k", "\xff" } });
    ASSERT_FALSE(invalid);
    EXPECT_ERROR_STARTS_WITH(invalid, "저장 직렬화 실패: ");
}

} // namespace quorvel::app::form_model
