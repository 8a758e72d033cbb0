// The program's --open-url option: whatever follows it, the process ends with
// exit code 0 and runs nothing else of the command line.

#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace quorvel::cli {

using namespace test_support;

TEST(open_url_option, ends_the_process_whatever_the_link_holds)
{
    TempDir home;
    // Links that open nothing: none, malformed, or not a web page. A fake
    // xdg-open first in PATH would record any start.
    write_file(home / "bin" / "xdg-open",
        "#!/bin/sh\necho \"$@\" >> '" + (home / "opened").string() + "'\n");
    std::filesystem::permissions(home / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    const std::vector<std::vector<std::string>> command_lines {
        { "--open-url" },
        { "--open-url", "not a link" },
        { "--open-url", "fennlow://open?u=%ZZ" },
        { "--open-url", "fennlow://open?u=file%3A%2F%2F%2Fetc%2Fpasswd" },
        { "--open-url", "fennlow://open?u=--no-sandbox" },
        { "--open-url", "fennlow://open?u=" },
        { "check", "cfg.json", "--open-url", "fennlow://open?u=%FF" },
        { "version", "--open-url" },
    };
    for (const auto& args : command_lines) {
        SCOPED_TRACE(args.back());
        auto options = isolated_home(home.path());
        options.set_env["PATH"] = (home / "bin").string() + ":/usr/bin:/bin";
        auto result = run_quorvel(args, options);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(std::filesystem::exists(home / "opened"));
}

} // namespace quorvel::cli
