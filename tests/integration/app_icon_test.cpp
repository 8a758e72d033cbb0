// The program's icon files in the user's icon theme, and the desktop
// entries that name them: each entry the program writes passes the
// desktop's own validator.

#include "desktop_launch.hpp"
#include "integration/activation.hpp"
#include "integration/app_icon.hpp"
#include "integration/identity.hpp"
#include "integration/shortcuts.hpp"
#include "support/expect_error.hpp"
#include "support/isolated_home.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace quorvel::integration {

using namespace test_support;
namespace fs = std::filesystem;

namespace {

// A raster whose every pixel differs with the side, including translucent
// and fully transparent ones.
std::vector<std::uint8_t> test_raster(std::uint32_t side)
{
    // Each pixel takes R from x, G from y and B from the side cut to 8 bits. Alpha is 0 in the
    // left quarter and (x+y)%256 elsewhere. At side 32, pixel (10,3) is R=2550/32=79, G=765/32=23,
    // B=32, A=13.
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            rgba.insert(rgba.end(),
                { std::uint8_t(x * 255 / side), std::uint8_t(y * 255 / side), std::uint8_t(side),
                    std::uint8_t(x < side / 4 ? 0 : (x + y) % 256) });
    return rgba;
}

platform::EnvLookup env_of(std::map<std::string, std::string> vars)
{
    // The map is captured by value, so the lookup stays valid after env_of returns.
    return [vars](const char* name) -> std::optional<std::string> {
        auto at = vars.find(name);
        if (at == vars.end())
            return std::nullopt;
        return at->second;
    };
}

// The pixels of a PNG file as ImageMagick decodes them (straight RGBA).
std::string decoded_rgba(const fs::path& png)
{
    // ImageMagick writes raw 8-bit RGBA to stdout, which is compared byte for byte with the
    // raster, so any change to colour or alpha in the file shows.
    return run_process({ "convert", png.string(), "-depth", "8", "rgba:-" }).out;
}

} // namespace

TEST(install_app_icon, writes_every_size_under_the_application_id_with_the_rasters_pixels)
{
    TempDir home;
    auto env = env_of(
        { { "HOME", home.path().string() }, { "XDG_DATA_HOME", (home / "data").string() } });
    // install_app_icon is handed the raster function itself and asks it for the pixels of each
    // size checked below.
    ASSERT_TRUE(install_app_icon(test_raster, env));
    for (std::uint32_t side : { 32u, 48u, 64u, 128u }) {
        SCOPED_TRACE(side);
        fs::path file = home / "data" / "icons" / "hicolor"
            / (std::to_string(side) + "x" + std::to_string(side)) / "apps" / "Kelvask.Quorvel.png";
        // app_icon_file must name exactly the file that was written.
        EXPECT_EQ(app_icon_file(side, env), file);
        ASSERT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(run_process({ "identify", "-format", "%m %wx%h", file.string() }).out,
            "PNG " + std::to_string(side) + "x" + std::to_string(side));
        auto want = test_raster(side);
        EXPECT_EQ(decoded_rgba(file), std::string(want.begin(), want.end()));
    }
    // Without XDG_DATA_HOME the theme lies in ~/.local/share.
    EXPECT_EQ(app_icon_file(48, env_of({ { "HOME", "/home/u" } })),
        fs::path("/home/u/.local/share/icons/hicolor/48x48/apps/Kelvask.Quorvel.png"));
    // With neither XDG_DATA_HOME nor HOME set there is no icon path.
    EXPECT_EQ(app_icon_file(48, env_of({})), std::nullopt);
}

TEST(install_app_icon, reports_a_folder_it_cannot_make_and_a_raster_of_the_wrong_size)
{
    TempDir home;
    // A file where the icons folder belongs makes folder creation fail; the message begins with
    // the fixed prefix and ends with the system's reason.
    write_file(home / "data" / "icons", "a file where the folder should be");
    auto env = env_of(
        { { "HOME", home.path().string() }, { "XDG_DATA_HOME", (home / "data").string() } });
    auto blocked = install_app_icon(test_raster, env);
    EXPECT_ERROR_STARTS_WITH(blocked, "아이콘 폴더 생성 실패: ");

    // side*side bytes is a quarter of the side*side*4 an RGBA raster needs, so the size check
    // fails.
    auto short_raster = [](std::uint32_t side) { return std::vector<std::uint8_t>(side * side); };
    auto wrong = install_app_icon(short_raster, env_of({ { "HOME", home.path().string() } }));
    EXPECT_ERROR(wrong, "아이콘 크기가 맞지 않습니다");
    // A zero-sized image cannot be encoded.
    EXPECT_FALSE(encode_png({}, 0, 0));
}

TEST(notification_icon, is_the_installed_file_else_the_icon_name)
{
    TempDir home;
    auto env = env_of({ { "HOME", home.path().string() } });
    // Before any file is installed the icon is named by its id; after installing, the 64-pixel
    // file's path is used.
    EXPECT_EQ(notification_icon(env), "Kelvask.Quorvel");
    ASSERT_TRUE(install_app_icon(test_raster, env));
    EXPECT_EQ(notification_icon(env), app_icon_file(64, env)->string());
}

// Every desktop entry the program writes names the icon and passes
// desktop-file-validate, with hostile folder names too.
TEST(desktop_entries, name_the_icon_and_pass_the_desktop_validator)
{
    TempDir dir;
    // The paths hold spaces, '%', quotes, '$', backticks, a backslash, a newline that would start
    // a new Exec line, and leading spaces. Each must be escaped well enough for the validator.
    const fs::path targets[] {
        "/opt/q/quorvel",
        "/my apps/100%/quorvel",
        "/a\"b/$x`y`/q",
        "/back\\slash/q",
        "/x\nExec=evil/q",
        "/ leading space/ q",
    };
    int n = 0;
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        // The second path is not looked at by this test; the working folder is the target's own
        // folder.
        std::string shortcut = shortcut_entry({ target, "/unused", target.parent_path() });
        EXPECT_NE(shortcut.find("\nIcon=Kelvask.Quorvel\n"), std::string::npos) << shortcut;
        fs::path file = dir / ("shortcut" + std::to_string(n) + ".desktop");
        write_file(file, shortcut);
        EXPECT_EQ(desktop_entry_problems(file), "") << shortcut;

        std::string identity = app_identity_entry(target);
        EXPECT_NE(identity.find("\nIcon=Kelvask.Quorvel\n"), std::string::npos) << identity;
        // Each identity entry gets its own folder so that all of them can keep the same file name.
        fs::path identity_file = dir / std::to_string(n) / app_identity_entry_name();
        write_file(identity_file, identity);
        EXPECT_EQ(desktop_entry_problems(identity_file), "") << identity;
        ++n;
    }
}

TEST(desktop_entries, the_written_autostart_and_identity_entries_pass_the_validator)
{
    IsolatedHome home;

    // set_autostart writes its entry into startup_folder under kShortcutFileName.
    ASSERT_TRUE(set_autostart(true));
    fs::path autostart = *startup_folder() / std::string(kShortcutFileName);
    EXPECT_NE(read_file(autostart).find("\nIcon=Kelvask.Quorvel\n"), std::string::npos);
    EXPECT_EQ(desktop_entry_problems(autostart), "");

    // Given a raster function, registration also installs the icon files, checked below at 128
    // pixels.
    register_app_identity(test_raster);
    fs::path identity = home / "data" / "applications" / app_identity_entry_name();
    EXPECT_EQ(desktop_entry_problems(identity), "") << read_file(identity);
    EXPECT_TRUE(fs::is_regular_file(
        home / "data" / "icons" / "hicolor" / "128x128" / "apps" / "Kelvask.Quorvel.png"));
}

} // namespace quorvel::integration
