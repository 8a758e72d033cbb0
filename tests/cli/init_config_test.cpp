// `init-config` as a whole process.

#include "records/config.hpp"
#include "records/sample_config.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quorvel::cli {

using namespace test_support;
namespace fs = std::filesystem;

// Gives each test a fresh temporary home, and options() points the child process at it through
// isolated_home.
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

// The target already holds different JSON under freshly made parent folders. After the run it must
// deserialize to sample_config, and the folder must hold exactly one entry.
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
    // A temporary file left beside the target would make this count 2.
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(target.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// The write fails in two ways: the path is a folder, or a parent of the path is a regular file.
// Each must exit 1, print nothing on standard output and print a single line beginning with the
// write config prefix.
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
    // This runs after the cases are built but before the loop, so home/file is already a regular
    // file when the second case tries to write below it.
    write_file(home / "file", "x");
    for (const auto& c : cases) {
        auto r = run_quorvel({ "init-config", c.path }, options());
        EXPECT_EQ(r.exit_code, 1) << c.path;
        EXPECT_EQ(r.out, "") << c.path;
        EXPECT_TRUE(r.err.starts_with("write config: ")) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        // The first newline being the last character proves the message is one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    }
}

// A destination that is no regular file is refused with what it is, never
// with the error of a path made from a descriptor link, and the file behind
// standard output is never replaced by a rename: it keeps its inode and
// nothing of the sample lands in it.
TEST_F(InitConfig, a_destination_that_is_no_regular_file_is_named_and_left_alone)
{
    // Each case rewrites out.txt and records its inode before running. When stdout_to_file is set,
    // that file becomes the child's standard output. Afterwards the inode must be unchanged, which
    // rules out a rename over it. The content must be empty when the file was standard output,
    // since nothing was printed, and still before otherwise.
    const fs::path out_file = home / "out.txt";
    struct Case {
        std::string path;
        bool stdout_to_file; // else standard output is a pipe
        std::string what;
    } cases[] = {
        { "/dev/stdout", false, "파이프" },
        { "/dev/fd/1", false, "파이프" },
        { "/proc/self/fd/1", false, "파이프" },
        { "/dev/stdout", true, "파일 설명자 링크" },
        { "/dev/fd/1", true, "파일 설명자 링크" },
        { "/proc/self/fd/1", true, "파일 설명자 링크" },
        { "/dev/tty", false, "터미널" },
        { "/dev/null", false, "장치" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + (c.stdout_to_file ? " to a file" : " to a pipe"));
        write_file(out_file, "before");
        struct stat before { };
        ASSERT_EQ(::stat(out_file.c_str(), &before), 0);
        ProcessOptions o = options();
        if (c.stdout_to_file)
            o.stdout_file = out_file;
        auto r = run_quorvel({ "init-config", c.path }, o);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "write config: 일반 파일이 아닙니다(" + c.what + ")\n");
        EXPECT_EQ(r.out, "");
        struct stat after { };
        ASSERT_EQ(::stat(out_file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file behind standard output was replaced";
        EXPECT_EQ(read_file(out_file), c.stdout_to_file ? "" : "before");
    }
    // The device case expects /dev/null to be reported as a device, which holds only while it is a
    // character file here.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

} // namespace quorvel::cli
