// `init-config` as a whole process.

#include "records/config.hpp"
#include "records/sample_config.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace quorvel::cli {

using namespace test_support;
namespace fs = std::filesystem;

class InitConfig : public ::testing::Test {
protected:
    TempDir home;
    ProcessOptions options() const { return isolated_home(home.path()); }
};

TEST_F(InitConfig, default_path_creates_the_data_folder_and_writes_the_sample)
{
    auto r = run_quorvel({ "init-config" }, options());
    fs::path written = home / "config" / "fennlow" / "cfg.json";
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "샘플 설정 생성: " + written.string() + "\n편집 후: quorvel watch (기본 경로 자동 사용)\n");
    EXPECT_EQ(read_file(written), fixture("sample_cfg.json"));
}

TEST_F(InitConfig, replaces_an_existing_file_and_leaves_no_temporary_file)
{
    fs::path target = home / "deep" / "er" / "mine.json";
    write_file(target, "{\"old\": true, \"longer than the sample? no, but different\": 1}");
    auto r = run_quorvel({ "init-config", target.string() }, options());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "샘플 설정 생성: " + target.string() + "\n편집 후: quorvel watch (기본 경로 자동 사용)\n");
    auto config = records::WatcherConfig::deserialize(read_file(target));
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(*config, records::sample_config());
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(target.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(InitConfig, unwritable_path_reports_write_config_and_exits_one)
{
    fs::path folder = home / "a-folder";
    fs::create_directories(folder);
    struct Case {
        std::string path;
    } cases[] = {
        { folder.string() },                              // a folder, not a file
        { (home / "file" / "below-a-file.json").string() }, // parent is a regular file
    };
    write_file(home / "file", "x");
    for (const auto& c : cases) {
        auto r = run_quorvel({ "init-config", c.path }, options());
        EXPECT_EQ(r.exit_code, 1) << c.path;
        EXPECT_EQ(r.out, "") << c.path;
        EXPECT_TRUE(r.err.starts_with("write config: ")) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    }
}

} // namespace quorvel::cli
