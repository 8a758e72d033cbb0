// The question asked when the window is closed: to the tray, quit, or not.

#include "app/shell/dialog_frame.hpp"
#include "app/shell/dialogs.hpp"
#include "app/shell/frame_decisions.hpp"
#include "app/shell/watcher_app.hpp"
#include "app/ui/text.hpp"

#include <fmt/format.h>
#include <imgui.h>

namespace quorvel::app::shell {

void close_dialog(WatcherApp& app, Frame& frame)
{
    if (begin_dialog("창 닫기")) {
        ImGui::TextUnformatted("창을 닫으면 트레이에서 계속 감시합니다.");
        ui::gap(8);
        if (dialog_button("트레이로 이동")) {
            app.show_close_dialog = false;
            // Without a tray host the icon is invisible: minimise instead of
            // hiding, so the window can always be brought back.
            move_to_tray(app.tray_host(), frame.commands);
        }
        ImGui::SameLine();
        if (dialog_button("완전 종료"))
            begin_quit(app.quitting, *app.flags, frame.commands);
        ImGui::SameLine();
        if (dialog_button("취소"))
            app.show_close_dialog = false;
    }
    end_dialog();
}

} // namespace quorvel::app::shell
