/*
 * Draws the dialogs over the main window: the first-run shortcut offer, the update-done notice,
 * the new-version offer, the homepage prompt and the close choice. Each one wraps its content in
 * the local begin_dialog and end_dialog pair. On a button press it calls the app's services and
 * sets or clears the WatcherApp field that keeps it showing, such as show_start_window,
 * update_notice, dismissed_version or show_home_prompt.
 */
#include "app/dialogs.hpp"
#include "app/frame_decisions.hpp"
#include "app/panels/text_style.hpp"
#include "app/theme.hpp"
#include "app/ui_text.hpp"
#include "app/watcher_app.hpp"
#include "app/widget_probe.hpp"
#include "build_config.hpp"

#include <fmt/format.h>
#include <imgui.h>

namespace {

// Every dialog: a title bar without buttons, not resizable or collapsible,
// centred on the window and sized by its content.
bool begin_dialog(const char* title)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The pivot of 0.5, 0.5 puts the window's centre, not its corner, on the work area's centre,
    // and ImGuiCond_Always reapplies this every frame.
    ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::kWindowFill.vec());
    ImGui::PushStyleColor(ImGuiCol_Border, Rgba { 60, 60, 60 }.vec());
    bool open = ImGui::Begin(title, nullptr,
        ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove
            | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    probe_window(title);
    return open;
}

void end_dialog()
{
    ImGui::End();
    // Pops both colours whether or not Begin returned true, because ImGui needs End in either
    // case.
    ImGui::PopStyleColor(2);
}

bool button(const char* label)
{
    bool clicked = panel_text::button(label);
    probe_item(label);
    return clicked;
}

} // namespace

void start_window(WatcherApp& app)
{
    if (begin_dialog("토링이 시작하기")) {
        space(2);
        ImGui::TextUnformatted("바탕화면에 토링이 바로가기를 만들까요?");
        small_text(
            "나중에 설정에서 '바탕화면 바로가기'로 다시 만들 수 있어요.", { 160, 160, 160 }, false);
        space(10);
        if (button("바탕화면에 바로가기 만들기")) {
            // create_desktop_shortcut returns an error text only on failure; an empty optional
            // means the shortcut was made.
            if (auto error = app.services.create_desktop_shortcut())
                app.status_message = fmt::format("바로가기 생성 실패: {}", *error);
            else
                app.status_message = "바탕화면에 바로가기를 만들었습니다.";
            // The first run is marked done whatever the outcome of the shortcut.
            app.services.mark_first_run_done();
            app.show_start_window = false;
        }
        ImGui::SameLine();
        if (button("나중에")) {
            // Declining marks the first run done just as accepting does.
            app.services.mark_first_run_done();
            app.show_start_window = false;
        }
    }
    end_dialog();
}

void update_done_window(WatcherApp& app)
{
    // With no stored notice nothing is drawn, not even the dialog frame.
    if (!app.update_notice)
        return;
    // Copies: the button below drops the notice.
    std::string version = app.update_notice->version;
    std::string notes = app.update_notice->notes;
    if (begin_dialog("업데이트 완료")) {
        space(2);
        strong_text(fmt::format("토링이가 v{} 로 업데이트되었습니다.", version));
        if (!notes.empty()) {
            space(6);
            small_text(notes, { 170, 170, 170 }, false);
        }
        space(10);
        // Dropping the notice makes the early return apply from the next frame on, which closes
        // the dialog.
        if (button("확인"))
            app.update_notice.reset();
    }
    end_dialog();
}

void new_version_window(WatcherApp& app, const UpdateManifest& manifest)
{
    if (begin_dialog("새 버전 알림")) {
        space(2);
        strong_text(fmt::format("새 버전 v{} 가 나왔어요.", manifest.version));
        if (!manifest.notes.empty()) {
            space(6);
            small_text(manifest.notes, { 170, 170, 170 }, false);
        }
        space(10);
        // The notice is written before the attempt, because after a successful installation this
        // process does not return here to write it.
        if (button("지금 업데이트")) {
            // A successful installation starts the new program and ends this
            // process; only a failure returns here.
            app.services.write_update_notice({ manifest.version, manifest.notes });
            // On failure the error goes to the status line and the version is marked dismissed, as
            // if 나중에 had been pressed.
            if (auto error = app.services.apply_update(manifest)) {
                app.status_message = fmt::format("업데이트 실패: {}", *error);
                app.dismissed_version = manifest.version;
            }
        }
        ImGui::SameLine();
        if (button("나중에"))
            app.dismissed_version = manifest.version;
    }
    end_dialog();
}

void homepage_prompt(WatcherApp& app)
{
    if (begin_dialog("토링이 홈페이지")) {
        space(2);
        ImGui::TextUnformatted("토링이 홈페이지를 여시겠어요?");
        small_text("사용법·업데이트 소식을 볼 수 있어요.", { 160, 160, 160 }, false);
        space(10);
        if (button("홈페이지 열기")) {
            // Closing here leaves dismiss_home_prompt uncalled, unlike 다시 보지 않기 below.
            app.services.open_url(std::string(kMakerSiteRoot) + "/");
            app.show_home_prompt = false;
        }
        ImGui::SameLine();
        if (button("닫기"))
            app.show_home_prompt = false;
        space(4);
        // IsItemHovered reads the last submitted item, so the tooltip check must follow this
        // button directly.
        bool never = ImGui::SmallButton("다시 보지 않기");
        probe_item("다시 보지 않기");
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("다음부터 이 안내를 띄우지 않습니다");
        if (never) {
            app.services.dismiss_home_prompt();
            app.show_home_prompt = false;
        }
    }
    end_dialog();
}

void close_dialog(WatcherApp& app, Frame& frame)
{
    if (begin_dialog("창 닫기")) {
        ImGui::TextUnformatted("창을 닫으면 트레이에서 계속 감시합니다.");
        space(8);
        if (button("트레이로 이동")) {
            app.show_close_dialog = false;
            // Without a tray host the icon is invisible: minimise instead of
            // hiding, so the window can always be brought back.
            move_to_tray(app.tray_host(), frame.commands);
        }
        ImGui::SameLine();
        // Quitting leaves show_close_dialog set; begin_quit gets the quitting flag, the control
        // flags and this frame's commands.
        if (button("완전 종료"))
            begin_quit(app.quitting, *app.flags, frame.commands);
        ImGui::SameLine();
        // Cancel only hides the dialog and changes nothing else.
        if (button("취소"))
            app.show_close_dialog = false;
    }
    end_dialog();
}
