// The window shell's state file.

#include "app/shell/window_state.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace quorvel::app::shell {

using test_support::TempDir;
namespace fs = std::filesystem;

TEST(window_state, text_round_trips_geometry_and_toolkit_memory)
{
    struct Case {
        std::optional<WindowGeometry> geometry;
        std::string memory;
        bool maximised = false;
    };
    const Case cases[] = {
        { WindowGeometry { 120, -30, 540, 640 }, "[Window][Debug##Default]\nPos=60,60\n" },
        { std::nullopt, "" },
        // A text that holds the raw string's own closing marks.
        { WindowGeometry { 0, 0, 400, 440 }, "a\"#b\"##c\"" },
        { WindowGeometry { 200, 150, 560, 600 }, "", true },
        // The toolkit's memory cannot pass for the maximised mark.
        { WindowGeometry { 200, 150, 560, 600 }, "maximised: true", false },
    };
    for (const Case& c : cases) {
        WindowState state { c.geometry, c.memory, c.maximised };
        WindowState back = parse_window_state(format_window_state(state));
        EXPECT_EQ(back.geometry, c.geometry);
        EXPECT_EQ(back.toolkit_memory, c.memory);
        EXPECT_EQ(back.maximised, c.maximised);
    }
}

TEST(window_state, the_maximised_mark_keeps_the_file_readable_by_both_layouts)
{
    // The geometry stays on its own line in the earlier layout, which a
    // reader without the mark reads as before; the mark is a line of its own.
    WindowState state { WindowGeometry { 200, 150, 560, 600 }, "[Window]\n", true };
    EXPECT_EQ(format_window_state(state),
        "(\n"
        "    window: Some((x: 200, y: 150, width: 560, height: 600)),\n"
        "    maximised: true,\n"
        "    imgui: r#\"[Window]\n\"#,\n"
        ")\n");
    // A file written before the mark: the geometry, not maximised.
    WindowState earlier
        = parse_window_state("(\n"
                             "    window: Some((x: 10, y: 20, width: 1280, height: 1000)),\n"
                             "    imgui: r\"\",\n"
                             ")\n");
    EXPECT_EQ(earlier.geometry, (WindowGeometry { 10, 20, 1280, 1000 }));
    EXPECT_FALSE(earlier.maximised);
}

TEST(window_state, unreadable_text_gives_an_empty_state)
{
    for (const char* text : { "", "garbage", "(window: Some((x: 1, y: 2)), imgui: r#\"unterminated",
             "(window: Some((x: 1, y: 2, width: 0, height: 5)))" }) {
        WindowState state = parse_window_state(text);
        EXPECT_FALSE(state.geometry.has_value()) << text;
    }
}

TEST(window_state_file, lies_in_the_application_folder_and_is_off_when_it_cannot_be_made)
{
    TempDir home;
    auto env_for = [](fs::path config) {
        return [config](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "XDG_CONFIG_HOME")
                return config.string();
            return std::nullopt;
        };
    };
    auto file = window_state_file("시세 등대", env_for(home / "config"));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, home / "config" / "시세 등대" / "data" / "app.ron");
    EXPECT_TRUE(fs::is_directory(file->parent_path()));

    // A plain file where the roaming folder should be: saving is off.
    test_support::write_file(home / "blocked", "x");
    EXPECT_FALSE(window_state_file("토링이 Chrome 필요", env_for(home / "blocked")).has_value());
    EXPECT_FALSE(window_state_file("시세 등대", [](const char*) {
        return std::optional<std::string>();
    }).has_value());
}

} // namespace quorvel::app::shell
