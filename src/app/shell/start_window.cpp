// The first-run offer of a desktop shortcut.

#include "app/shell/dialog_frame.hpp"
#include "app/shell/dialogs.hpp"
#include "app/shell/watcher_app.hpp"
#include "app/ui/text.hpp"

#include <fmt/format.h>
#include <imgui.h>

namespace quorvel::app::shell {

// Draws the first-run shortcut offer for one frame. Either button marks the first run done through
// the services and clears show_start_window.
void start_window(WatcherApp& app)
{
    if (begin_dialog("토링이 시작하기")) {
        ui::gap(2);
        ImGui::TextUnformatted("바탕화면에 토링이 바로가기를 만들까요?");
        ui::fine_print(
            "나중에 설정에서 '바탕화면 바로가기'로 다시 만들 수 있어요.", { 160, 160, 160 }, false);
        ui::gap(10);
        if (dialog_button("바탕화면에 바로가기 만들기")) {
            // The outcome only reaches app.status_message. A failed shortcut still marks the first
            // run done and closes the offer.
            if (auto made = app.services.create_desktop_shortcut(); !made)
                app.status_message = fmt::format("바로가기 생성 실패: {}", made.error().message());
            else
                app.status_message = "바탕화면에 바로가기를 만들었습니다.";
            app.services.mark_first_run_done();
            app.show_start_window = false;
        }
        ImGui::SameLine();
        if (dialog_button("나중에")) {
            app.services.mark_first_run_done();
            app.show_start_window = false;
        }
    }
    // This runs on both paths, whether or not the dialog body was drawn.
    end_dialog();
}

} // namespace quorvel::app::shell
