// The demo command as a whole process.

#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace quorvel::cli {

using namespace test_support;

TEST(demo_command, prints_exactly_its_two_lines)
{
    TempDir home;
    auto r = run_quorvel({ "demo" }, isolated_home(home.path()));
    EXPECT_EQ(r.out,
        "(엔진 데모) 만당 1100원 이하 신규 / 새 최저단가 감시\n"
        "첫 폴링 알림 수: 0\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    // It touches no file.
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

} // namespace quorvel::cli
