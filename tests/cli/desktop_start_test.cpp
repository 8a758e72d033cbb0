// The desktop start of the built program when no window can be opened.

#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quorvel::cli {

using namespace test_support;

TEST(desktop_start, without_a_display_every_desktop_word_fails_with_one_line_and_code_1)
{
    TempDir home;
    ProcessOptions options = isolated_home(home.path());
    options.unset_env = { "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR" };
    for (std::vector<std::string> args :
        { std::vector<std::string> {}, { "tray" }, { "app", "--no-update" }, { "gui" } }) {
        auto r = run_quorvel(args, options);
        std::string words = args.empty() ? "(none)" : args[0];
        EXPECT_EQ(r.exit_code, 1) << words;
        EXPECT_EQ(r.out, "") << words;
        // The program's own line once, and no untagged line of a display
        // library (which would complain about the missing runtime folder).
        std::size_t lines = 0;
        std::istringstream err(r.err);
        for (std::string line; std::getline(err, line);) {
            if (line == "GUI 실행 실패: 화면(디스플레이)을 찾을 수 없습니다")
                ++lines;
            else
                EXPECT_TRUE(line.starts_with("[")) << words << ": " << line;
        }
        EXPECT_EQ(lines, 1u) << words << ": " << r.err;
    }
}

TEST(desktop_start, an_unreachable_display_also_fails_with_the_programs_line_alone)
{
    TempDir home;
    ProcessOptions options = isolated_home(home.path());
    options.unset_env = { "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR" };
    // A Wayland name whose socket cannot be found counts as no display.
    for (std::pair<std::string, std::string> display :
        { std::pair { "DISPLAY", ":97" }, { "WAYLAND_DISPLAY", "wayland-97" } }) {
        ProcessOptions with = options;
        if (display.first != "DISPLAY")
            with.unset_env.push_back("DISPLAY");
        with.set_env[display.first] = display.second;
        auto r = run_quorvel({ "tray", "--no-update" }, with);
        EXPECT_EQ(r.exit_code, 1) << display.second;
        EXPECT_EQ(r.err, "GUI 실행 실패: 화면(디스플레이)을 찾을 수 없습니다\n") << display.second;
    }
}

} // namespace quorvel::cli
