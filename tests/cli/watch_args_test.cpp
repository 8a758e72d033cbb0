/*
 * Table-driven checks of two argument helpers: has_no_update_flag, which reports whether any
 * argument is exactly "--no-update", and watch_config_argument, which yields the configuration
 * path after "watch" or an error naming the surplus word. Both take the whole argument list,
 * program name included.
 */
#include "cli/commands.hpp"

#include <gtest/gtest.h>

namespace quorvel::cli {

TEST(has_no_update_flag, any_argument_exactly_counts_the_first_included)
{
    struct Case {
        std::vector<std::string> args;
        bool flag;
    };
    // Matching is exact and case-sensitive: a value attached with "=" or different capitals does
    // not count. The first argument is examined too, as the lone "--no-update" case shows.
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

TEST(watch_config_argument, the_first_word_after_watch_not_beginning_with_two_hyphens)
{
    struct Case {
        std::vector<std::string> args;
        std::optional<std::filesystem::path> path;
    };
    // A missing path is still a success whose optional is empty. A lone "-" is a path, since only
    // words beginning with two hyphens are skipped.
    const Case cases[] = {
        { { "quorvel", "watch" }, std::nullopt },
        { { "quorvel", "watch", "--no-update" }, std::nullopt },
        { { "quorvel", "watch", "mine.json", "--no-update" }, "mine.json" },
        { { "quorvel", "watch", "--no-update", "mine.json" }, "mine.json" },
        { { "quorvel", "watch", "--no-update", "--other", "mine.json", "--no-update" },
            "mine.json" },
        { { "quorvel", "watch", "-" }, "-" },
        { { "quorvel", "watch", "--no-update", "-" }, "-" },
    };
    for (const auto& c : cases) {
        auto path = watch_config_argument(c.args);
        ASSERT_TRUE(path.has_value()) << c.args.size();
        EXPECT_EQ(*path, c.path) << c.args.size();
    }
}

TEST(watch_config_argument, a_second_path_is_refused_and_named)
{
    struct Case {
        std::vector<std::string> args;
        std::string extra;
    };
    // The error names the second path word, even when a third follows, and "-" counts as a path
    // here too.
    const Case cases[] = {
        { { "quorvel", "watch", "a.json", "b.json" }, "b.json" },
        { { "quorvel", "watch", "--no-update", "a.json", "b.json" }, "b.json" },
        { { "quorvel", "watch", "a.json", "--no-update", "-" }, "-" },
        { { "quorvel", "watch", "a.json", "b.json", "c.json" }, "b.json" },
    };
    for (const auto& c : cases) {
        auto path = watch_config_argument(c.args);
        ASSERT_FALSE(path.has_value()) << c.extra;
        EXPECT_EQ(path.error().word, c.extra);
    }
}

} // namespace quorvel::cli
