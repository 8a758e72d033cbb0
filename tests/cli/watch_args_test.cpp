#include "cli/commands.hpp"

#include <gtest/gtest.h>

namespace quorvel::cli {

TEST(has_no_update_flag, any_argument_exactly_counts_the_first_included)
{
    struct Case {
        std::vector<std::string> args;
        bool flag;
    };
    const Case cases[] = {
        { { "quorvel", "watch" }, false },
        { { "quorvel", "watch", "--no-update" }, true },
        { { "quorvel", "watch", "cfg.json", "--no-update" }, true },
        { { "--no-update" }, true },
        { { "quorvel", "watch", "--no-update=1", "--No-Update" }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_no_update_flag(c.args), c.flag) << c.args.back();
}

TEST(watch_config_argument, the_word_after_watch_unless_it_begins_with_two_hyphens)
{
    struct Case {
        std::vector<std::string> args;
        std::optional<std::filesystem::path> path;
    };
    const Case cases[] = {
        { { "quorvel", "watch" }, std::nullopt },
        { { "quorvel", "watch", "--no-update" }, std::nullopt },
        { { "quorvel", "watch", "mine.json", "--no-update" }, "mine.json" },
        { { "quorvel", "watch", "--no-update", "mine.json" }, std::nullopt },
        { { "quorvel", "watch", "-" }, "-" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(watch_config_argument(c.args), c.path) << c.args.size();
}

} // namespace quorvel::cli
