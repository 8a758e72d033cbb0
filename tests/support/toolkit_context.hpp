#pragma once
// One toolkit context with the default font and its atlas built, for the
// tests and benchmarks that run the window's frames without a window: it
// draws into a display of the given size, and `frame` runs one frame whose
// window fills it.

#include <imgui.h>

#include <functional>

namespace quorvel::test_support {

class ToolkitContext {
public:
    explicit ToolkitContext(ImVec2 display = ImVec2(100, 100))
        : context_(ImGui::CreateContext())
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~ToolkitContext() { ImGui::DestroyContext(context_); }
    ToolkitContext(const ToolkitContext&) = delete;
    ToolkitContext& operator=(const ToolkitContext&) = delete;

    ImGuiIO& io() { return ImGui::GetIO(); }

    /// One frame: `draw` runs inside an undecorated window named `name`
    /// that fills the display.
    void frame(const char* name, const std::function<void()>& draw)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration);
        draw();
        ImGui::End();
        ImGui::Render();
    }

private:
    ImGuiContext* context_;
};

} // namespace quorvel::test_support
