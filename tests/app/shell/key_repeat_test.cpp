// Held keys repeat when the window system repeats them, never by the
// toolkit's own clock.

#include "app/shell/key_repeat.hpp"
#include "support/toolkit_context.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>

namespace quorvel::app::shell {

TEST(restart_key_presses, a_held_key_is_pressed_again_only_at_each_system_repeat)
{
    test_support::ToolkitContext toolkit;
    ImGuiIO& io = toolkit.io();
    // As install_system_key_repeat leaves the toolkit.
    io.KeyRepeatDelay = FLT_MAX;
    const int key = 42;
    int presses = 0;
    auto frame = [&](std::vector<int> repeated) {
        io.DeltaTime = 0.1f;
        restart_key_presses(io, repeated);
        ImGui::NewFrame();
        if (ImGui::IsKeyPressed(key, true))
            ++presses;
        ImGui::Render();
    };
    frame({});
    io.KeysDown[key] = true;
    // Held for two seconds without a repeat from the system: one press.
    for (int i = 0; i < 20; ++i)
        frame({});
    EXPECT_EQ(presses, 1);
    // Three repeats, one of them in a frame with another key's.
    frame({ key });
    frame({});
    frame({ key, 7 });
    frame({ key });
    EXPECT_EQ(presses, 4);
    // A repeat that arrives with the release presses nothing.
    io.KeysDown[key] = false;
    frame({ key });
    EXPECT_EQ(presses, 4);
    EXPECT_FALSE(io.KeysDown[7]);
}

} // namespace quorvel::app::shell
