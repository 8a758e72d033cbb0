// The data folder, its flag files and the move of the legacy folder.

#include "records/data_dir.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel::records {

using test_support::read_file;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;
namespace fs = std::filesystem;

namespace {

// Points HOME and XDG_CONFIG_HOME into a temporary folder and restores the
// process environment afterwards.
class DataDir : public ::testing::Test {
protected:
    TempDir home;
    fs::path config = home / "config";
    fs::path data = config / "fennlow";
    fs::path legacy = home / "Documents" / "시세등대";

    ScopedEnv home_env { "HOME", home.path().string() };
    ScopedEnv config_env { "XDG_CONFIG_HOME", config.string() };
    ScopedEnv appdata_env { "APPDATA", nullptr };
};

platform::EnvLookup env_of(std::map<std::string, std::string> vars)
{
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    };
}

} // namespace

TEST(data_dir, lookup_order)
{
    struct Case {
        std::map<std::string, std::string> env;
        fs::path expected;
    } cases[] = {
        { { { "XDG_CONFIG_HOME", "/x/cfg" }, { "HOME", "/h" }, { "APPDATA", "/a" } }, "/x/cfg/fennlow" },
        { { { "HOME", "/h" }, { "APPDATA", "/a" } }, "/h/.config/fennlow" },
        { { { "XDG_CONFIG_HOME", "relative" }, { "HOME", "/h" } }, "/h/.config/fennlow" },
        { { { "XDG_CONFIG_HOME", "" }, { "HOME", "/h" } }, "/h/.config/fennlow" },
        { { { "APPDATA", "/a/b" } }, "/a/b/fennlow" },
        { { { "APPDATA", "" } }, "fennlow" },
        { { { "APPDATA", "/bad\xFF" } }, "." },
        { {}, "." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(data_dir(env_of(c.env)), c.expected);
}

TEST_F(DataDir, config_path_is_cfg_json_in_the_data_folder)
{
    EXPECT_EQ(config_path(), data / "cfg.json");
}

TEST_F(DataDir, flag_files)
{
    EXPECT_TRUE(is_first_run());
    EXPECT_TRUE(should_show_home_prompt());
    EXPECT_FALSE(fs::exists(data)) << "the lookup never creates the folder";

    mark_first_run_done();
    EXPECT_FALSE(is_first_run());
    EXPECT_EQ(read_file(data / "first_run_done"), "1");
    EXPECT_TRUE(should_show_home_prompt());

    dismiss_home_prompt();
    EXPECT_FALSE(should_show_home_prompt());
    EXPECT_EQ(read_file(data / "home_prompt_dismissed"), "1");
}

TEST_F(DataDir, a_folder_or_empty_file_counts_as_a_present_flag)
{
    fs::create_directories(data / "first_run_done");
    write_file(data / "home_prompt_dismissed", "");
    EXPECT_FALSE(is_first_run());
    EXPECT_FALSE(should_show_home_prompt());
}

TEST_F(DataDir, migration_moves_the_legacy_files_into_a_new_data_folder)
{
    write_file(legacy / "cfg.json", "{\"watches\":[]}");
    write_file(legacy / "cfg.json.history.json", "{}");
    write_file(legacy / "first_run_done", "1");
    migrate_legacy_data_dir();
    EXPECT_EQ(read_file(data / "cfg.json"), "{\"watches\":[]}");
    EXPECT_EQ(read_file(data / "cfg.json.history.json"), "{}");
    EXPECT_EQ(read_file(data / "first_run_done"), "1");
    EXPECT_FALSE(fs::exists(legacy));
}

TEST_F(DataDir, migration_keeps_existing_files_and_spares_what_it_did_not_copy)
{
    write_file(data / "install_id", "mine");
    write_file(legacy / "install_id", "theirs");
    write_file(legacy / "cfg.json", "{\"watches\":[]}");
    write_file(legacy / "sub" / "nested.txt", "kept");
    LegacyMigration migration = migrate_legacy_data_dir();
    // The data folder's own install_id is the normal case, not a failure.
    EXPECT_TRUE(migration.left.empty());
    EXPECT_FALSE(migration.config_left);
    EXPECT_EQ(read_file(data / "install_id"), "mine");
    EXPECT_EQ(read_file(data / "cfg.json"), "{\"watches\":[]}");
    EXPECT_FALSE(fs::exists(data / "sub"));
    EXPECT_FALSE(is_first_run());
    // What was not carried over stays where it was; what was copied is gone.
    EXPECT_EQ(read_file(legacy / "install_id"), "theirs");
    EXPECT_EQ(read_file(legacy / "sub" / "nested.txt"), "kept");
    EXPECT_FALSE(fs::exists(legacy / "cfg.json"));
}

// A FIFO in the data folder where a legacy file would go is not read: the
// migration goes on without blocking on it, and keeps the legacy file.
TEST_F(DataDir, migration_does_not_block_on_a_fifo_in_the_data_folder)
{
    fs::create_directories(data);
    ASSERT_EQ(::mkfifo((data / "install_id").c_str(), 0600), 0);
    write_file(legacy / "install_id", "theirs");
    write_file(legacy / "cfg.json", "{\"watches\":[]}");
    pid_t pid = fork();
    if (pid == 0) {
        alarm(30); // a blocked migration ends with SIGALRM instead of hanging the test
        migrate_legacy_data_dir();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the migration blocked";
    EXPECT_EQ(read_file(data / "cfg.json"), "{\"watches\":[]}");
    EXPECT_EQ(fs::status(data / "install_id").type(), fs::file_type::fifo);
    EXPECT_EQ(read_file(legacy / "install_id"), "theirs");
}

// Runs the migration in a child process whose files may not grow beyond
// `limit` bytes: its writes fail as on a full disk.
static void migrate_on_a_full_disk(rlim_t limit)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small { limit, limit };
        setrlimit(RLIMIT_FSIZE, &small);
        migrate_legacy_data_dir();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A migration that fails part-way loses nothing. cfg.json comes first:
// when it cannot be written the migration counts as not done and the next
// start carries every file over; when another file cannot, that one stays in
// the legacy folder, named, and the rest is done.
TEST_F(DataDir, migration_that_fails_part_way_loses_nothing)
{
    const std::string big(8192, 'x');
    struct Case {
        const char* name;
        std::string cfg;
        std::string history;
        bool config_carried; // on the full disk
    } cases[] = {
        { "cfg.json does not fit", "{\"watches\":[" + std::string(8192, ' ') + "]}", "{}", false },
        { "the history does not fit", "{\"watches\":[]}", "{\"w\":" + big + "}", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        fs::remove_all(legacy);
        write_file(legacy / "cfg.json", c.cfg);
        write_file(legacy / "cfg.json.history.json", c.history);
        write_file(legacy / "first_run_done", "1");

        migrate_on_a_full_disk(4096);
        EXPECT_EQ(fs::exists(data / "cfg.json"), c.config_carried);
        EXPECT_EQ(is_first_run(), !c.config_carried);
        EXPECT_EQ(read_file(legacy / "cfg.json.history.json"), c.history);
        for (const auto& entry : fs::directory_iterator(data))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
        if (c.config_carried) {
            EXPECT_EQ(read_file(data / "cfg.json"), c.cfg);
            EXPECT_FALSE(fs::exists(legacy / "cfg.json"));
            EXPECT_FALSE(fs::exists(data / "cfg.json.history.json"));
            continue;
        }
        EXPECT_EQ(read_file(legacy / "cfg.json"), c.cfg);
        auto again = migrate_legacy_data_dir();
        EXPECT_TRUE(again.left.empty());
        EXPECT_FALSE(again.config_left);
        EXPECT_EQ(read_file(data / "cfg.json"), c.cfg);
        EXPECT_EQ(read_file(data / "cfg.json.history.json"), c.history);
        EXPECT_FALSE(is_first_run());
        EXPECT_FALSE(fs::exists(legacy));
    }
}

// A legacy file that cannot be carried over (over the size limit) keeps
// neither cfg.json nor the other files back: it stays, named with the
// reason, and the rest moves. One whose name the data folder already has
// stays too, unnamed: the data folder's file is the one in use.
TEST_F(DataDir, migration_carries_over_what_it_can_and_names_what_stays)
{
    write_file(legacy / "cfg.json", "{\"watches\":[]}");
    write_file(legacy / "cfg.json.history.json", "{}");
    write_file(legacy / "aaa_big.json", "");
    fs::resize_file(legacy / "aaa_big.json", 64 * 1024 * 1024 + 1);
    write_file(legacy / "install_id", "theirs");
    write_file(data / "install_id", "mine");

    LegacyMigration migration = migrate_legacy_data_dir();
    EXPECT_FALSE(migration.config_left);
    EXPECT_EQ(read_file(data / "cfg.json"), "{\"watches\":[]}");
    EXPECT_EQ(read_file(data / "cfg.json.history.json"), "{}");
    EXPECT_EQ(read_file(data / "install_id"), "mine");
    EXPECT_FALSE(fs::exists(data / "aaa_big.json"));
    EXPECT_FALSE(is_first_run());
    EXPECT_FALSE(fs::exists(legacy / "cfg.json"));
    EXPECT_FALSE(fs::exists(legacy / "cfg.json.history.json"));
    EXPECT_EQ(fs::file_size(legacy / "aaa_big.json"), 64u * 1024 * 1024 + 1);
    EXPECT_EQ(read_file(legacy / "install_id"), "theirs");

    std::map<std::string, std::string> lines;
    for (const auto& left : migration.left)
        lines[left.path.filename().string()] = legacy_file_left_line(left);
    EXPECT_EQ(lines,
        (std::map<std::string, std::string> {
            { "aaa_big.json",
                "이전 데이터 폴더의 파일을 옮기지 못해 그대로 둡니다: "
                    + (legacy / "aaa_big.json").string()
                    + " (읽을 수 없습니다: 파일이 너무 큽니다(최대 64 MiB))" },
        }));
}

// A legacy cfg.json that cannot be carried over is named and marked, so no
// sample configuration takes its place; the other files still move, and the
// legacy folder stays whole for the next start.
TEST_F(DataDir, a_legacy_configuration_that_stays_is_named_and_marked)
{
    write_file(legacy / "cfg.json", "");
    fs::resize_file(legacy / "cfg.json", 64 * 1024 * 1024 + 1);
    write_file(legacy / "cfg.json.history.json", "{}");

    LegacyMigration migration = migrate_legacy_data_dir();
    EXPECT_TRUE(migration.config_left);
    ASSERT_EQ(migration.left.size(), 1u);
    EXPECT_EQ(migration.left[0].path, legacy / "cfg.json");
    EXPECT_EQ(migration.left[0].reason, "읽을 수 없습니다: 파일이 너무 큽니다(최대 64 MiB)");
    EXPECT_FALSE(fs::exists(data / "cfg.json"));
    EXPECT_EQ(read_file(data / "cfg.json.history.json"), "{}");
    EXPECT_EQ(read_file(legacy / "cfg.json.history.json"), "{}");
    EXPECT_TRUE(is_first_run());
}

TEST_F(DataDir, migration_does_nothing_when_there_is_nothing_to_move)
{
    struct Case {
        const char* name;
        bool data_has_cfg;
        bool legacy_has_cfg;
    } cases[] = {
        { "data folder already in use", true, true },
        { "legacy folder without cfg.json", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        fs::remove_all(legacy);
        if (c.data_has_cfg)
            write_file(data / "cfg.json", "data");
        write_file(legacy / "other.txt", "x");
        if (c.legacy_has_cfg)
            write_file(legacy / "cfg.json", "legacy");
        migrate_legacy_data_dir();
        EXPECT_EQ(fs::exists(data / "cfg.json"), c.data_has_cfg);
        if (c.data_has_cfg) {
            EXPECT_EQ(read_file(data / "cfg.json"), "data");
        }
        EXPECT_TRUE(fs::exists(legacy / "other.txt"));
        EXPECT_FALSE(fs::exists(data / "other.txt"));
        EXPECT_FALSE(fs::exists(data / "first_run_done"));
    }
}

TEST_F(DataDir, documents_folder_follows_the_user_dirs_file)
{
    write_file(config / "user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/문서\"\n");
    fs::path moved = home / "문서" / "시세등대";
    write_file(moved / "cfg.json", "{}");
    migrate_legacy_data_dir();
    EXPECT_EQ(read_file(data / "cfg.json"), "{}");
    EXPECT_FALSE(fs::exists(moved));
}

} // namespace quorvel::records
