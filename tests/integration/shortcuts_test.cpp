/*
 * Tests the desktop shortcut and autostart code through an injected environment lookup, so no test
 * depends on the real HOME or XDG variables. They cover deriving the startup folder, turning
 * autostart on and off, and choosing the desktop folder. They also cover the exact entry text for
 * awkward paths, failures to save or remove a shortcut, and a launch of a saved entry through
 * GLib's own reader.
 */
#include "desktop_launch.hpp"
#include "integration/shortcuts.hpp"
#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <map>

namespace quorvel::integration {

using namespace test_support;
namespace fs = std::filesystem;

namespace {

// The map is captured by value, so the lookup stays valid after the argument is gone. A name
// missing from the map yields nullopt, which the code under test sees as an unset variable.
platform::EnvLookup env_of(std::map<std::string, std::string> vars)
{
    return [vars](const char* name) -> std::optional<std::string> {
        if (auto it = vars.find(name); it != vars.end())
            return it->second;
        return std::nullopt;
    };
}

} // namespace

TEST(startup_folder, is_the_autostart_folder_of_the_config_home)
{
    // With only HOME set, the folder is HOME/.config/autostart. An absolute XDG_CONFIG_HOME such
    // as /cfg replaces HOME/.config, giving /cfg/autostart.
    EXPECT_EQ(
        startup_folder(env_of({ { "HOME", "/home/u" } })), fs::path("/home/u/.config/autostart"));
    EXPECT_EQ(startup_folder(env_of({ { "HOME", "/home/u" }, { "XDG_CONFIG_HOME", "/cfg" } })),
        fs::path("/cfg/autostart"));
    // A relative XDG_CONFIG_HOME such as "rel" is ignored, so the folder falls back to HOME as in
    // the first case. With neither variable set there is no folder at all.
    EXPECT_EQ(startup_folder(env_of({ { "HOME", "/home/u" }, { "XDG_CONFIG_HOME", "rel" } })),
        fs::path("/home/u/.config/autostart"));
    EXPECT_EQ(startup_folder(env_of({})), std::nullopt);
}

TEST(set_autostart, without_a_home_fails_both_ways_and_reports_off)
{
    auto none = env_of({});
    EXPECT_FALSE(autostart_enabled(none));
    // Enabling and disabling both need the startup folder, so without HOME each fails with the
    // same message.
    for (bool on : { true, false }) {
        auto result = set_autostart(on, none);
        ASSERT_ERROR(result, "시작 폴더를 찾을 수 없습니다");
    }
}

TEST(set_autostart, creates_missing_folders_rewrites_and_removes_the_shortcut)
{
    TempDir home;
    auto env = env_of({ { "HOME", home.path().string() } });
    fs::path link = home / ".config" / "autostart" / "토링이.desktop";

    // Off with nothing there succeeds and changes nothing.
    ASSERT_TRUE(set_autostart(false, env));
    EXPECT_FALSE(fs::exists(home / ".config"));

    ASSERT_TRUE(set_autostart(true, env));
    // Enabling a second time must rewrite the entry, not add another, so the folder is then
    // expected to hold exactly one file.
    ASSERT_TRUE(set_autostart(true, env));
    EXPECT_TRUE(autostart_enabled(env));
    size_t files = 0;
    for ([[maybe_unused]] auto& entry : fs::directory_iterator(link.parent_path()))
        ++files;
    EXPECT_EQ(files, 1u);
    // The entry's Path must be the folder of this running test executable, read through
    // /proc/self/exe.
    auto exe = fs::read_symlink("/proc/self/exe");
    EXPECT_NE(read_file(link).find("Path=" + exe.parent_path().string() + "\n"), std::string::npos);

    ASSERT_TRUE(set_autostart(false, env));
    EXPECT_FALSE(fs::exists(link));
    EXPECT_FALSE(autostart_enabled(env));
}

TEST(set_autostart, reports_a_shortcut_that_cannot_be_removed)
{
    TempDir home;
    auto env = env_of({ { "HOME", home.path().string() } });
    // A non-empty folder in the shortcut's place cannot be removed as a file.
    write_file(home / ".config" / "autostart" / "토링이.desktop" / "inside", "x");
    // Disabling tries to remove the shortcut path, finds a non-empty folder there, and must report
    // that failure with this prefix.
    auto result = set_autostart(false, env);
    EXPECT_ERROR_STARTS_WITH(result, "자동 실행 해제 실패: ");
}

TEST(create_desktop_shortcut, uses_the_desktop_of_user_dirs_else_home_desktop)
{
    TempDir home;
    auto env = env_of({ { "HOME", home.path().string() } });
    ASSERT_TRUE(create_desktop_shortcut(env));
    EXPECT_TRUE(fs::exists(home / "Desktop" / "토링이.desktop"));

    // The desktop folder named in user-dirs.dirs, with $HOME expanded, wins over HOME/Desktop. The
    // test never creates that folder itself.
    write_file(home / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/바탕 화면\"\n");
    ASSERT_TRUE(create_desktop_shortcut(env));
    EXPECT_TRUE(fs::exists(home / "바탕 화면" / "토링이.desktop"));

    auto none = create_desktop_shortcut(env_of({}));
    ASSERT_ERROR(none, "바탕화면 폴더를 찾을 수 없습니다");
}

TEST(create_shortcut, reports_a_file_that_cannot_be_saved)
{
    TempDir dir;
    // The fields are the target, the entry file, and the working folder. The entry file's parent
    // "missing" does not exist, so saving it must fail.
    auto result
        = create_shortcut({ "/usr/bin/quorvel", dir / "missing" / "토링이.desktop", "/usr/bin" });
    EXPECT_ERROR_STARTS_WITH(result, "바로가기 저장 실패: ");
}

TEST(shortcut_entry, keeps_every_path_one_value)
{
    struct Case {
        fs::path target;
        std::optional<fs::path> working_dir;
        std::string exec_and_path;
    };
    // Exec wraps the target in double quotes and doubles each %. A backslash is escaped, and the
    // result is escaped again as a key value. For example, /back\slash/q gets four backslashes in
    // Exec and two in Path. A line feed is written as the two characters \n. An absent working
    // folder gives no Path line.
    const Case cases[] {
        { "/opt/q/quorvel", "/opt/q", "Exec=\"/opt/q/quorvel\"\nPath=/opt/q\n" },
        { "/my apps/100%/quorvel", "/my apps/100%",
            "Exec=\"/my apps/100%%/quorvel\"\nPath=/my apps/100%\n" },
        { "/a\"b/$x`y`/q", std::nullopt, "Exec=\"/a\\\\\"b/\\\\$x\\\\`y\\\\`/q\"\n" },
        { "/back\\slash/q", "/back\\slash",
            "Exec=\"/back\\\\\\\\slash/q\"\nPath=/back\\\\slash\n" },
        // A line feed in a folder name cannot start a key of its own.
        { "/x\nExec=evil/q", "/x\nExec=evil", "Exec=\"/x\\nExec=evil/q\"\nPath=/x\\nExec=evil\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.string());
        // The entry file's own path, here "/unused", does not appear anywhere in the text.
        EXPECT_EQ(shortcut_entry({ c.target, "/unused", c.working_dir }),
            "[Desktop Entry]\nType=Application\nName=토링이\nComment=토링이 — 거래소 매물 감시\n"
                + c.exec_and_path + "Icon=Kelvask.Quorvel\n");
    }
}

// The desktop's own reader starts the executable with no arguments in its
// folder, however the folder is named.
TEST(create_shortcut, desktop_launch_starts_the_target_in_its_folder)
{
    TempDir dir;
    fs::path folder = dir / "my apps $HOME `id` \"q\" it's \\ here";
    fs::create_directories(folder);
    write_recording_program(folder / "quorvel", dir / "record");
    ASSERT_TRUE(create_shortcut({ folder / "quorvel", dir / "토링이.desktop", folder }));
    // The saved entry must be executable by its owner.
    EXPECT_TRUE((fs::status(dir / "토링이.desktop").permissions() & fs::perms::owner_exec)
        != fs::perms::none);

    ASSERT_EQ(launch_desktop_entry(dir / "토링이.desktop", std::nullopt), "");

    auto lines = recorded_lines(dir / "record");
    // The record holds only the working folder line, which shows the target started in its folder
    // and with no arguments.
    EXPECT_EQ(lines, std::vector<std::string> { folder.string() });
}

} // namespace quorvel::integration
