// The running program as a file: its arguments as it was started with them.

#include "platform/self_exe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::platform {

// The arguments come from /proc through the one file reader; they are the
// ones this test program was started with (the test framework keeps the
// original ones), its program path excluded.
TEST(current_arguments, are_the_words_the_program_was_started_with)
{
    std::vector<std::string> started = ::testing::internal::GetArgvs();
    ASSERT_FALSE(started.empty());
    started.erase(started.begin());
    EXPECT_EQ(current_arguments(), started);
}

} // namespace quorvel::platform
