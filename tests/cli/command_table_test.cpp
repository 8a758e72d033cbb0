// The program's words: which command each command line runs, and which
// commands a failed console output ends.

#include "cli/command_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace quorvel::cli {

namespace {

// Builds the real command table with only the desktop_start hook replaced. The replacement counts
// its calls through the caller's int and returns 7, so a test can tell when a command's run
// reached the desktop start. The counter is captured by reference, so it must outlive every use of
// the table.
CommandTable table_with_desktop(int& desktop_starts)
{
    CommandWiring wiring;
    wiring.desktop_start = [&desktop_starts](std::span<const std::string>) {
        ++desktop_starts;
        return 7;
    };
    return command_table(wiring);
}

} // namespace

// For each command line, find must return something other than unknown_word, with the expected
// output_failure_ends_in_error flag and a words list holding args[1]. Desktop rows, including the
// bare program name with no word, must return the hook's 7 and raise the counter by exactly one.
TEST(command_table, every_word_finds_its_command_and_the_desktop_words_start_the_window)
{
    int desktop_starts = 0;
    const CommandTable table = table_with_desktop(desktop_starts);
    struct Case {
        std::vector<std::string> args;
        bool desktop;
        bool output_failure_ends_in_error;
    };
    const Case cases[] = {
        { { "quorvel" }, true, false },
        { { "quorvel", "tray" }, true, false },
        { { "quorvel", "app", "--no-update" }, true, false },
        { { "quorvel", "gui" }, true, false },
        { { "quorvel", "watch", "my.json" }, false, false },
        { { "quorvel", "check", "my.json" }, false, true },
        { { "quorvel", "version" }, false, true },
        { { "quorvel", "--version" }, false, true },
        { { "quorvel", "-V" }, false, true },
        { { "quorvel", "demo" }, false, true },
        { { "quorvel", "which", "u" }, false, true },
        { { "quorvel", "parse-file", "u", "f" }, false, true },
        { { "quorvel", "init-config" }, false, true },
        { { "quorvel", "self-update" }, false, true },
        { { "quorvel", "update" }, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "no word");
        const Command& found = table.find(c.args);
        // find hands back a reference into the table, so a miss is recognised by identity with
        // unknown_word, not by comparing contents.
        EXPECT_NE(&found, &table.unknown_word);
        EXPECT_EQ(found.output_failure_ends_in_error, c.output_failure_ends_in_error);
        if (c.args.size() > 1) {
            EXPECT_NE(std::find(found.words.begin(), found.words.end(), c.args[1]), found.words.end());
        }
        // Only desktop rows are run, and those go through the counting hook.
        if (c.desktop) {
            int before = desktop_starts;
            EXPECT_EQ(found.run(c.args), 7);
            EXPECT_EQ(desktop_starts, before + 1);
        }
    }
}

// Matching is exact: different case, a trailing space, an option word alone, the empty string and
// help all land on unknown_word, whose failed output does end in error. Every word of every
// command goes into one set, so an insert returning false marks a word shared by two commands.
// Nothing here calls run, so the desktop counter must still be 0.
TEST(command_table, an_unknown_or_empty_word_runs_the_usage_and_no_word_belongs_to_two_commands)
{
    int desktop_starts = 0;
    const CommandTable table = table_with_desktop(desktop_starts);
    for (std::string word : { "", "Watch", "watch ", "--no-update", "help" }) {
        SCOPED_TRACE(word);
        EXPECT_EQ(&table.find(std::vector<std::string> { "quorvel", word }), &table.unknown_word);
    }
    EXPECT_TRUE(table.unknown_word.output_failure_ends_in_error);
    std::set<std::string_view> seen;
    for (const Command& command : table.commands)
        for (std::string_view word : command.words)
            EXPECT_TRUE(seen.insert(word).second) << word;
    EXPECT_EQ(desktop_starts, 0);
}

} // namespace quorvel::cli
