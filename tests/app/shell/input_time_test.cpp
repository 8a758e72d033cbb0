// The time a frame's input lasts: a frame run again for its atlas, or one
// after a slow atlas build, does not let the toolkit repeat a held key.

#include "app/shell/input_time.hpp"
#include "support/toolkit_context.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace quorvel::app::shell {

TEST(input_time_step, leaves_out_atlas_time_and_lasts_nothing_when_run_again)
{
    struct Case {
        float measured, atlas;
        bool run_again;
        float expected;
    } cases[] = {
        { 0.1f, 0.0f, false, 0.1f },
        { 0.5f, 0.4f, false, 0.1f },
        { 0.3f, 0.4f, false, kReplayTimeStep },
        { 0.6f, 0.0f, true, kReplayTimeStep },
        { 0.6f, 0.5f, true, kReplayTimeStep },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(input_time_step(c.measured, c.atlas, c.run_again), c.expected, 1e-6f);
}

// Ctrl+V pressed in one frame, held while the atlas takes 0.4 s to bake and
// the frame runs again: the toolkit's own repeat (after 0.275 s) stays quiet.
TEST(input_time_step, a_key_held_across_an_atlas_build_is_pressed_once)
{
    test_support::ToolkitContext toolkit;
    ImGuiIO& io = toolkit.io();
    const int key = 'V';
    int presses = 0;
    auto frame = [&](float measured, float atlas, bool run_again) {
        io.DeltaTime = input_time_step(measured, atlas, run_again);
        ImGui::NewFrame();
        if (ImGui::IsKeyPressed(key, true))
            ++presses;
        ImGui::Render();
    };
    frame(0.016f, 0, false);
    io.KeysDown[key] = true;
    frame(0.016f, 0, false);
    // The run again after baking 0.4 s of atlas, then the next frame which
    // began 0.45 s after the press, 0.4 s of it baking before it.
    frame(0.4f, 0.4f, true);
    frame(0.45f, 0.4f, false);
    io.KeysDown[key] = false;
    frame(0.016f, 0, false);
    EXPECT_EQ(presses, 1);
}

} // namespace quorvel::app::shell
