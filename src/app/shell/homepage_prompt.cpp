// The invitation to the maker's home page.

#include "app/panels/maker_page.hpp"
#include "app/shell/dialog_frame.hpp"
#include "app/shell/dialogs.hpp"
#include "app/shell/watcher_app.hpp"
#include "app/ui/text.hpp"
#include "app/ui/widget_probe.hpp"

#include <imgui.h>

namespace quorvel::app::shell {

// Draws the home-page invitation for one frame. Each of its three buttons clears show_home_prompt,
// and the never-again button also records the dismissal through the services.
void homepage_prompt(WatcherApp& app)
{
    if (begin_dialog("토링이 홈페이지")) {
        ui::gap(2);
        ImGui::TextUnformatted("토링이 홈페이지를 여시겠어요?");
        ui::fine_print("사용법·업데이트 소식을 볼 수 있어요.", { 160, 160, 160 }, false);
        ui::gap(10);
        if (dialog_button("홈페이지 열기")) {
            app.services.open_url(panels::maker_page("/"));
            app.show_home_prompt = false;
        }
        ImGui::SameLine();
        if (dialog_button("닫기"))
            app.show_home_prompt = false;
        ui::gap(4);
        // The click is saved before the probe and the hover check, because both of those refer to
        // the last item drawn, which is this small button.
        bool never = ImGui::SmallButton("다시 보지 않기");
        ui::probe_item("다시 보지 않기");
        if (ImGui::IsItemHovered())
            ui::tooltip("다음부터 이 안내를 띄우지 않습니다");
        if (never) {
            app.services.dismiss_home_prompt();
            app.show_home_prompt = false;
        }
    }
    // This runs on both paths, whether or not the dialog body was drawn.
    end_dialog();
}

} // namespace quorvel::app::shell
