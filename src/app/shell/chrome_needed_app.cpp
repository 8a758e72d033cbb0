/*
 * Draws the single window shown when Chrome is missing: a heading, two lines and a row of two
 * buttons, all centred, in one undecorated window filling the viewport's work area.
 * create_chrome_needed_app installs the Korean font and the theme before it builds the app, so the
 * first update already draws with them. Each update keeps no state of its own beyond its copy of
 * the services. "Chrome 다운로드" goes through services_.open_url, and "종료" sets frame.commands.close,
 * which ends the window.
 */
#include "app/shell/chrome_needed_app.hpp"

#include "app/ui/korean_font.hpp"
#include "app/ui/text.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/widget_probe.hpp"
#include "build_config.hpp"

#include <imgui.h>

namespace quorvel::app::shell {

namespace {

// One line centred in the column, wrapped when it is wider than the window.
void centred_line(const char* text)
{
    // Text that fits is shifted right by half the spare room; for example, with 400 available and
    // a width of 300 the cursor moves 50 to the right. Wider text wraps from the left edge
    // instead.
    float available = ImGui::GetContentRegionAvail().x;
    float width = ImGui::CalcTextSize(text).x;
    if (width <= available) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) / 2);
        ImGui::TextUnformatted(text);
    } else {
        ImGui::TextWrapped("%s", text);
    }
}

} // namespace

WindowOptions chrome_needed_window_options()
{
    WindowOptions options;
    options.title = "토링이 — Chrome 필요";
    options.width = 480;
    options.height = 220;
    options.resizable = false;
    return options;
}

std::unique_ptr<ChromeNeededApp> create_chrome_needed_app(const AppServices& services)
{
    ui::install_korean_font();
    ui::apply_theme();
    return std::make_unique<ChromeNeededApp>(services);
}

void ChromeNeededApp::update(Frame& frame)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // NoBringToFrontOnFocus keeps this full-size window from covering anything drawn over it. The
    // two style vars pushed just before Begin shape this window's frame.
    ImGui::Begin("##chrome_needed", nullptr,
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings
            | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ui::probe_window("토링이 — Chrome 필요");

    ui::gap(24);
    const char* heading = "Chrome이 필요합니다";
    // Measured once before the heading and reused for the button row below, so both are centred in
    // the same column width.
    float available = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(
        ImGui::GetCursorPosX() + (available - ui::text_size(heading, 18.0f).x) / 2);
    ui::sized_text(heading, 18.0f, ui::theme::kStrongText);
    ui::gap(10);
    centred_line("토링이는 거래소 감시(헤드리스 렌더)에 Chrome을 사용합니다.");
    centred_line("Chrome을 설치한 뒤 앱을 다시 실행해 주세요.");
    ui::gap(18);

    // SameLine puts one ItemSpacing between the buttons, so it is counted in the row's width; for
    // example, 130 + 50 + 8 = 188 in a 440 column gives an offset of 126.
    float row = ui::button_width("Chrome 다운로드") + ui::button_width("종료")
        + ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - row) / 2);
    if (ui::button("Chrome 다운로드"))
        services_.open_url(kBrowserDownloadPage);
    ui::probe_item("Chrome 다운로드");
    ImGui::SameLine();
    if (ui::button("종료"))
        frame.commands.close = true;
    ui::probe_item("종료");

    ImGui::End();
    // Popped after End so that the rounding and border also applied to the window while it closed.
    ImGui::PopStyleVar(2);
}

} // namespace quorvel::app::shell
