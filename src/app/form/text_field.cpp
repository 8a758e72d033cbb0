#include "app/form/text_field.hpp"

#include "app/form/field_text.hpp"
#include "app/form/korean_input.hpp"
#include "app/ui/widget_probe.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

namespace quorvel::app::form {

bool text_field(const char* id, std::string& text, float width, const char* hint)
{
    ImGui::SetNextItemWidth(width);
    // The toolkit edits the text with stand-ins for the characters it
    // cannot hold, and the field keeps the real ones.
    std::string edited = to_field_text(text);
    bool changed = ImGui::InputTextWithHint(
        id, hint, &edited, ImGuiInputTextFlags_CallbackAlways, insert_typed_field_text);
    if (changed)
        text = from_field_text(edited);
    draw_composition();
    ui::probe_item(id);
    // The field being edited, so that a test knows its click was taken
    // before it types.
    if (ImGui::IsItemActive())
        ui::probe_item("editing");
    return changed;
}

} // namespace quorvel::app::form
