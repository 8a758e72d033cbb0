// The desktop start of the built program when no window can be opened.

#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sstream>

using namespace test_support;

TEST(desktop_start, without_a_display_every_desktop_word_fails_with_one_line_and_code_1)
{
    TempDir home;
    ProcessOptions options = isolated_home(home.path());
    options.unset_env = { "DISPLAY", "WAYLAND_DISPLAY" };
    for (std::vector<std::string> args :
        { std::vector<std::string> {}, { "tray" }, { "app", "--no-update" }, { "gui" } }) {
        auto r = run_quorvel(args, options);
        std::string words = args.empty() ? "(none)" : args[0];
        EXPECT_EQ(r.exit_code, 1) << words;
        EXPECT_EQ(r.out, "") << words;
        // Display libraries may add lines of their own; ours is one line.
        std::size_t lines = 0;
        std::istringstream err(r.err);
        for (std::string line; std::getline(err, line);)
            lines += line.rfind("GUI 실행 실패: ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(lines, 1u) << words << ": " << r.err;
    }
}
