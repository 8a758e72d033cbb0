// The notice shown once after an installed update.

#include "app/shell/dialog_frame.hpp"
#include "app/shell/dialogs.hpp"
#include "app/shell/watcher_app.hpp"
#include "app/ui/text.hpp"

#include <fmt/format.h>
#include <imgui.h>

namespace quorvel::app::shell {

void update_done_window(WatcherApp& app)
{
    if (!app.update_notice)
        return;
    // Copies: the button below drops the notice.
    std::string version = app.update_notice->version;
    std::string notes = app.update_notice->notes;
    if (begin_dialog("업데이트 완료")) {
        ui::gap(2);
        dialog_heading(fmt::format("토링이가 v{} 로 업데이트되었습니다.", version));
        if (!notes.empty()) {
            ui::gap(6);
            dialog_notes(notes, 10);
        }
        ui::gap(10);
        if (dialog_button("확인"))
            app.update_notice.reset();
    }
    end_dialog();
}

} // namespace quorvel::app::shell
