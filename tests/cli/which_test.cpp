// `which <url>` as a whole process.

#include "build_config.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace quorvel::cli {

using namespace test_support;

TEST(which_command, names_the_adapter_or_reports_the_site_unsupported)
{
    TempDir home;
    std::string site_url = "https://" + std::string(kSiteHost) + "/product/lists/9";
    // An argument after the URL is ignored, and an unknown or empty URL goes to standard output
    // with exit status 0; only a missing URL is a usage error, with its text on standard error and
    // exit status 2.
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int exit_code;
    } cases[] = {
        { { "which", site_url }, "adapter: barotem (needs_render=true)\n", "", 0 },
        { { "which", site_url, "extra" }, "adapter: barotem (needs_render=true)\n", "", 0 },
        { { "which", "https://elsewhere.example/x" },
            "지원하지 않는 사이트입니다: https://elsewhere.example/x\n", "", 0 },
        { { "which", "" }, "지원하지 않는 사이트입니다: \n", "", 0 },
        { { "which" }, "", "usage: quorvel which <url>\n", 2 },
    };
    for (const auto& c : cases) {
        // Each case runs the program as its own process, with a home made by isolated_home from a
        // fresh TempDir, and checks standard output, standard error and exit status.
        auto r = run_quorvel(c.args, isolated_home(home.path()));
        EXPECT_EQ(r.out, c.out) << c.args.size();
        EXPECT_EQ(r.err, c.err) << c.args.size();
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args.size();
    }
}

} // namespace quorvel::cli
