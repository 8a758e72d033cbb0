// The program entry as a whole process: version, usage text, exit codes.

#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace quorvel::cli {

using namespace test_support;

// The exact usage text that any unmatched word prints on standard output.
static const char* const kUsage = "quorvel — 시세 등대\n"
                                  "  (서브커맨드 없이 실행하면 트레이 데스크톱 앱이 열립니다)\n"
                                  "usage:\n"
                                  "  quorvel                          # 트레이 데스크톱 앱(기본)\n"
                                  "  quorvel init-config [path]       # 샘플 설정 생성\n"
                                  "  quorvel check <config.json>      # 1회 점검(조건 충족 매물 출력)\n"
                                  "  quorvel watch [config.json]      # 감시 시작(폴링+알림, 시작 시 자동 업데이트)\n"
                                  "  quorvel watch --no-update        # 자동 업데이트 없이 감시 시작\n"
                                  "  quorvel self-update              # 수동 업데이트 점검·적용\n"
                                  "  quorvel which <url>              # URL 담당 어댑터 확인\n"
                                  "  quorvel parse-file <url> <html>  # 저장된 HTML을 파싱해 매물 출력\n"
                                  "  quorvel demo                     # 엔진 동작 데모\n";

// Gives each test a fresh temporary home, passed to the child through isolated_home.
class ProgramEntry : public ::testing::Test {
protected:
    TempDir home;
    ProcessOptions options() const { return isolated_home(home.path()); }
};

// All three version words print the same single line, write nothing on standard error and exit 0.
TEST_F(ProgramEntry, version_words_print_the_single_version_line)
{
    for (const char* word : { "version", "-V", "--version" }) {
        auto r = run_quorvel({ word }, options());
        EXPECT_EQ(r.out, "1.6.1\n") << word;
        EXPECT_EQ(r.err, "") << word;
        EXPECT_EQ(r.exit_code, 0) << word;
    }
}

// Words that match no command print kUsage and still exit 0, not an error code. These are a
// different case, an option on its own, the empty string and help.
TEST_F(ProgramEntry, unknown_words_print_the_usage_text_and_exit_zero)
{
    for (const char* word : { "Watch", "--no-update", "", "help" }) {
        auto r = run_quorvel({ word }, options());
        EXPECT_EQ(r.out, kUsage) << word;
        EXPECT_EQ(r.err, "") << word;
        EXPECT_EQ(r.exit_code, 0) << word;
    }
}

// --open-url ends the process with exit 0 and no output. This holds whether or not a link follows
// it, and even when it comes after a command word. The missing default cfg.json afterwards shows
// that the init-config line never ran.
TEST_F(ProgramEntry, open_url_anywhere_ends_the_process_before_any_command)
{
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        { { "--open-url" } },
        { { "--open-url", "not-a-link" } },
        { { "init-config", "--open-url", "fennlow://open?u=x" } },
        { { "version", "--open-url" } },
    };
    for (const auto& c : cases) {
        auto r = run_quorvel(c.args, options());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0);
    }
    // The init-config above did not run.
    EXPECT_FALSE(std::filesystem::exists(home / "config" / "fennlow" / "cfg.json"));
}

// Output that cannot be written is a failure, for every command that prints.
TEST_F(ProgramEntry, unwritable_standard_output_exits_one)
{
    // Standard output goes to /dev/full, where every write fails. Each printing command, including
    // the usage text reached through help, must then exit 1 and report the standard output failure
    // on standard error.
    const std::vector<std::vector<std::string>> commands = {
        { "version" },
        { "help" },
        { "demo" },
        { "which", "https://elsewhere.example/x" },
    };
    for (const auto& args : commands) {
        auto o = options();
        o.stdout_file = "/dev/full";
        auto r = run_quorvel(args, o);
        EXPECT_EQ(r.exit_code, 1) << args[0];
        EXPECT_TRUE(r.err.starts_with("표준 출력 쓰기 실패: ")) << args[0] << ": " << r.err;
    }
}

} // namespace quorvel::cli
