// The words of `watch` as the built program reads them: which configuration
// it watches wherever "--no-update" stands, and a second path refused before
// anything is written or started. Every configuration here has no watch, so
// no page is rendered and nothing leaves the machine.

#include "records/price_history.hpp"
#include "support/process.hpp"
#include "support/program_process.hpp"
#include "support/temp_dir.hpp"

#include <csignal>
#include <gtest/gtest.h>

namespace quorvel::cli {

using runtime_test::ProgramProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kNoWatches = "{\"watches\":[]}";

// Every entry below `folder`, so a test can tell that nothing was written.
std::vector<fs::path> entries_below(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

TEST(watch_words, the_path_is_the_first_word_not_beginning_with_two_hyphens)
{
    struct Case {
        const char* name;
        std::vector<std::string> words; // "MINE" stands for the configuration's path
        bool default_path;
    } cases[] = {
        { "option first", { "watch", "--no-update", "MINE" }, false },
        { "option last", { "watch", "MINE", "--no-update" }, false },
        { "options around", { "watch", "--no-update", "--later", "MINE", "--no-update" }, false },
        { "no path", { "watch", "--no-update" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir home, logs;
        const fs::path data_cfg = home / "config" / "fennlow" / "cfg.json";
        const fs::path mine = home / "my.json";
        // The default file exists too, with no watch: a fall back to it
        // shows in the start line instead of polling the sample's site.
        test_support::write_file(data_cfg, kNoWatches);
        test_support::write_file(mine, kNoWatches);
        std::vector<std::string> words;
        for (const auto& w : c.words)
            words.push_back(w == "MINE" ? mine.string() : w);
        const fs::path expected = c.default_path ? data_cfg : mine;

        ProgramProcess watch(words, home.path(), logs.path());
        ASSERT_TRUE(watch.wait_for_output("[watcher] 설정 로드: 감시 0개\n")) << watch.err();
        EXPECT_EQ(watch.stop_within(SIGTERM, 30s), 0) << watch.err();
        EXPECT_NE(watch.out().find("[watcher] 시작 — 설정: " + expected.string() + " "),
            std::string::npos)
            << watch.out();
        EXPECT_EQ(watch.err(), "");
        EXPECT_EQ(
            fs::exists(records::history_lock_path(records::history_path(mine))), !c.default_path);
        EXPECT_EQ(fs::exists(records::history_lock_path(records::history_path(data_cfg))),
            c.default_path);
    }
}

TEST(watch_words, a_second_path_ends_the_command_with_its_usage_line_before_anything_starts)
{
    const std::vector<std::vector<std::string>> lines = {
        { "watch", "A", "B" },
        { "watch", "--no-update", "A", "B" },
        { "watch", "A", "--no-update", "B" },
        { "watch", "A", "B", "--no-update" },
        { "watch", "-", "A" },
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(testing::PrintToString(line));
        test_support::TempDir home, logs;
        // Both files name no watch: a command that went on anyway would
        // watch one of them, and poll nothing.
        test_support::write_file(home / "a.json", kNoWatches);
        test_support::write_file(home / "b.json", kNoWatches);
        std::vector<std::string> words;
        for (const auto& w : line)
            words.push_back(w == "A" ? (home / "a.json").string()
                    : w == "B"       ? (home / "b.json").string()
                                     : w);
        const auto before = entries_below(home.path());

        ProgramProcess watch(words, home.path(), logs.path());
        EXPECT_EQ(watch.wait_exit(30s), 2) << watch.out();
        EXPECT_EQ(watch.err(), "usage: quorvel watch [config.json] [--no-update]\n");
        EXPECT_EQ(watch.out(), "");
        EXPECT_EQ(entries_below(home.path()), before);
    }
}

} // namespace quorvel::cli
