#include "app/form/text_field.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

bool text_field(const char* id, std::string& text, float width, const char* hint)
{
    ImGui::SetNextItemWidth(width);
    return ImGui::InputTextWithHint(id, hint, &text);
}
