#include "app/form/text_field.hpp"

#include "app/form/korean_input.hpp"
#include "app/ui/widget_probe.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

namespace quorvel::app::form {

bool text_field(const char* id, std::string& text, float width, const char* hint)
{
    ImGui::SetNextItemWidth(width);
    bool changed = ImGui::InputTextWithHint(id, hint, &text);
    draw_composition();
    ui::probe_item(id);
    return changed;
}

} // namespace quorvel::app::form
