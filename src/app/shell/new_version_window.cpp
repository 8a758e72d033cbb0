// The offer of a newer release that the loop reported.

#include "app/shell/dialog_frame.hpp"
#include "app/shell/dialogs.hpp"
#include "app/shell/watcher_app.hpp"
#include "app/ui/text.hpp"

#include <fmt/format.h>
#include <imgui.h>

namespace quorvel::app::shell {

void new_version_window(WatcherApp& app, const records::UpdateManifest& manifest)
{
    if (begin_dialog("새 버전 알림")) {
        ui::gap(2);
        dialog_heading(fmt::format("새 버전 v{} 가 나왔어요.", manifest.version));
        if (!manifest.notes.empty()) {
            ui::gap(6);
            dialog_notes(manifest.notes, 10);
        }
        ui::gap(10);
        if (dialog_button("지금 업데이트")) {
            // A successful installation starts the new program and ends this
            // process; only a failure returns here.
            app.services.write_update_notice({ manifest.version, manifest.notes });
            if (auto applied = app.services.apply_update(manifest); !applied) {
                app.status_message = fmt::format("업데이트 실패: {}", applied.error().message());
                app.dismissed_version = manifest.version;
            }
        }
        ImGui::SameLine();
        if (dialog_button("나중에"))
            app.dismissed_version = manifest.version;
    }
    end_dialog();
}

} // namespace quorvel::app::shell
