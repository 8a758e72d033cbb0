// The frame's decisions without a window.

#include "app/shell/frame_decisions.hpp"

#include <gtest/gtest.h>

namespace quorvel::app::shell {

// A pressed pointer button or any non-motion event gives a delay of 0 whatever the focus. Only
// when both are false does the focus decide: 100 ms when focused and 300 ms when not.
TEST(repaint_delay_ms, input_makes_frames_immediate_and_idle_frames_follow_focus)
{
    struct Case {
        bool button, non_motion, focused;
        int want;
    };
    const Case cases[] = {
        { false, false, true, 100 },
        { false, false, false, 300 },
        { true, false, false, 0 },
        { false, true, true, 0 },
        { false, true, false, 0 },
    };
    for (const Case& c : cases) {
        FrameInput input;
        input.pointer_button_down = c.button;
        input.non_motion_event = c.non_motion;
        input.focused = c.focused;
        // The streamed bools print as three 0/1 digits (button, non-motion, focused), so a failure
        // names its row.
        EXPECT_EQ(repaint_delay_ms(input), c.want) << c.button << c.non_motion << c.focused;
    }
}

// A single WindowCommands collects what several events in one frame ask for. Only the toggle item
// returns text, and that text is the label for the toggle's next action.
TEST(handle_menu_event, handles_events_in_order_and_names_the_next_pause_action)
{
    runtime::ControlFlags flags;
    bool quitting = false;
    WindowCommands commands;

    // "감시 중지" then "열기" in one frame: paused, and the window shown.
    auto text = handle_menu_event(kToggleItemId, quitting, flags, commands);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "감시 시작");
    EXPECT_TRUE(flags.paused.load());
    EXPECT_EQ(commands.repaint_after_ms, 0);
    // Opening returns no label and sets visible and focus on the same commands that already hold
    // the toggle's zero repaint delay.
    EXPECT_FALSE(handle_menu_event(kOpenItemId, quitting, flags, commands).has_value());
    EXPECT_EQ(commands.visible, true);
    EXPECT_TRUE(commands.focus);
    EXPECT_FALSE(quitting);
    EXPECT_FALSE(commands.close);

    // A second toggle resumes.
    EXPECT_EQ(handle_menu_event(kToggleItemId, quitting, flags, commands), "감시 중지");
    EXPECT_FALSE(flags.paused.load());

    // Unknown identifiers change nothing.
    WindowCommands untouched;
    EXPECT_FALSE(handle_menu_event("other", quitting, flags, untouched).has_value());
    EXPECT_FALSE(untouched.visible.has_value());
    EXPECT_FALSE(untouched.close);

    // The return value is ignored here. Quitting sets the caller's bool, the shared quit flag and
    // the close command together.
    handle_menu_event(kQuitItemId, quitting, flags, commands);
    EXPECT_TRUE(quitting);
    EXPECT_TRUE(flags.quit.load());
    EXPECT_TRUE(commands.close);
}

// Single and double clicks both show and focus the window. Hover events leave visible empty and
// focus false.
TEST(handle_icon_event, clicks_show_the_window_and_pointer_events_do_not)
{
    using platform::TrayIconEvent;
    for (TrayIconEvent event : { TrayIconEvent::Click, TrayIconEvent::DoubleClick }) {
        WindowCommands commands;
        handle_icon_event(event, commands);
        EXPECT_EQ(commands.visible, true);
        EXPECT_TRUE(commands.focus);
    }
    for (TrayIconEvent event :
        { TrayIconEvent::PointerEnter, TrayIconEvent::PointerMove, TrayIconEvent::PointerLeave }) {
        WindowCommands commands;
        handle_icon_event(event, commands);
        EXPECT_FALSE(commands.visible.has_value());
        EXPECT_FALSE(commands.focus);
    }
}

// A window is repaired when either side is short: 370×600 fails on width and 500×410 on height.
// Exactly 380×420 is kept, and an unknown size changes nothing. A repair always sets 540×640 at
// (120, 120).
TEST(first_frame_resize, repairs_only_a_window_below_380_by_420)
{
    struct Case {
        std::optional<std::pair<int, int>> size;
        bool want;
    };
    const Case cases[] = {
        { std::pair { 370, 600 }, true },
        { std::pair { 500, 410 }, true },
        { std::pair { 380, 420 }, false },
        { std::pair { 540, 640 }, false },
        { std::nullopt, false },
    };
    for (const Case& c : cases) {
        WindowCommands commands;
        EXPECT_EQ(first_frame_resize(c.size, commands), c.want);
        if (c.want) {
            EXPECT_EQ(commands.inner_size, (std::pair { 540, 640 }));
            EXPECT_EQ(commands.outer_position, (std::pair { 120, 120 }));
        } else {
            EXPECT_FALSE(commands.inner_size.has_value());
            EXPECT_FALSE(commands.outer_position.has_value());
        }
    }
}

TEST(intercept_close, turns_a_close_into_the_dialog_until_a_real_exit)
{
    bool dialog = false;
    WindowCommands commands;
    // With both flags false there is nothing to intercept and the dialog stays closed.
    EXPECT_FALSE(intercept_close(false, false, dialog, commands));
    EXPECT_FALSE(dialog);

    EXPECT_TRUE(intercept_close(false, true, dialog, commands));
    EXPECT_TRUE(dialog);
    EXPECT_TRUE(commands.cancel_close);

    // A second press finds the dialog shown and changes nothing more.
    EXPECT_TRUE(intercept_close(false, true, dialog, commands));
    EXPECT_TRUE(dialog);

    bool quit_dialog = false;
    WindowCommands quitting;
    // With the first flag set, the close goes through even though the second is set: no dialog and
    // no cancel.
    EXPECT_FALSE(intercept_close(true, true, quit_dialog, quitting));
    EXPECT_FALSE(quit_dialog);
    EXPECT_FALSE(quitting.cancel_close);
}

// With a tray host the window is hidden explicitly and not minimised. Without one it is minimised
// and visible is left unset.
TEST(move_to_tray, hides_with_a_tray_host_and_minimises_without_one)
{
    WindowCommands hosted;
    move_to_tray(true, hosted);
    EXPECT_EQ(hosted.visible, false);
    EXPECT_FALSE(hosted.minimise);

    WindowCommands no_host;
    move_to_tray(false, no_host);
    EXPECT_FALSE(no_host.visible.has_value());
    EXPECT_TRUE(no_host.minimise);
}

TEST(dialog_ranking, start_notice_new_version_and_homepage_windows_rank_in_order)
{
    records::UpdateManifest release;
    release.version = "1.7.0";
    std::optional<records::UpdateManifest> update = release;
    std::optional<std::string> none;

    // A known update is offered only when neither the update-done window nor the start window is
    // shown. A dismissed version suppresses only that same version string.
    EXPECT_TRUE(new_version_window_shown(update, false, false, none));
    EXPECT_FALSE(new_version_window_shown(std::nullopt, false, false, none));
    EXPECT_FALSE(new_version_window_shown(update, true, false, none))
        << "not beside the update-done window";
    EXPECT_FALSE(new_version_window_shown(update, false, true, none))
        << "not beside the start window";
    EXPECT_FALSE(new_version_window_shown(update, false, false, std::string("1.7.0")));
    EXPECT_TRUE(new_version_window_shown(update, false, false, std::string("1.6.9")));
    // update still holds its copy of 1.7.0, so release itself is passed below, converted to an
    // optional.
    release.version = "1.7.1";
    EXPECT_TRUE(new_version_window_shown(release, false, false, std::string("1.7.0")))
        << "a later release is offered again after one was dismissed";

    // The prompt shows only when the first flag is true and the other three are all false.
    EXPECT_TRUE(homepage_prompt_shown(true, false, false, false));
    EXPECT_FALSE(homepage_prompt_shown(false, false, false, false));
    EXPECT_FALSE(homepage_prompt_shown(true, true, false, false));
    EXPECT_FALSE(homepage_prompt_shown(true, false, true, false));
    EXPECT_FALSE(homepage_prompt_shown(true, false, false, true));
}

} // namespace quorvel::app::shell
