#pragma once
// The settings rows at the top of the settings section: the header with its
// close button, the alert sound and text-size row, the autostart and
// desktop-shortcut row, and the link row to the marketplace. A picked sound
// or size is written straight into cfg.json and shown from an override until
// the loop reports the same value.

#include "app/form_model/panel_context.hpp"
#include "app/panels/status_snapshot.hpp"
#include "records/enums.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace quorvel::app::panels {

/// The popup label of a sound ("기본", "메신저", …) and of a text size ("작게", …).
std::string_view sound_label(records::NotifySound sound);
std::string_view font_size_label(records::FontSize size);

/// The autostart checkbox's caption and hover text for this platform.
inline constexpr const char* kAutostartLabel = "로그인 시 자동 실행";
inline constexpr const char* kAutostartHover
    = "자동 시작 폴더(~/.config/autostart)에 바로가기를 만들어 로그인 시 자동 실행합니다";

/// Sets `key` of the configuration document at `config_path` to `value` and
/// writes it back. A failure writes nothing; its error is the reading or
/// writing error of the document, "설정 경로를 찾을 수 없습니다." without a
/// path, "설정 형식이 올바르지 않습니다." when the root is no object.
[[nodiscard]] Result<void> write_config_setting(
    std::string_view config_path, const char* key, const nlohmann::json& value);

/// A pick in the sound combo: when it differs from the shown sound, sets the
/// override, writes "sound" and raises `config_changed`. A write that fails
/// puts its error into `status_message`, shown in the settings where the
/// pick was made.
void pick_sound(std::optional<records::NotifySound>& sound_override, runtime::ControlFlags& flags,
    std::string& status_message, std::string_view config_path, records::NotifySound shown,
    records::NotifySound picked);
/// The same for the text-size combo and "font_size".
void pick_font_size(std::optional<records::FontSize>& font_override, runtime::ControlFlags& flags,
    std::string& status_message, std::string_view config_path, records::FontSize shown,
    records::FontSize picked);
/// Clears each override that the snapshot now reports.
void clear_reported_overrides(std::optional<records::NotifySound>& sound_override,
    std::optional<records::FontSize>& font_override, const StatusSnapshot& snapshot);

/// The checkbox was toggled to `enable`: calls `set_autostart` and sets the
/// state and the message ("시작 시 자동 실행을 켰습니다." / "…껐습니다." /
/// "자동 실행 설정 실패: {}").
void toggle_autostart(bool& autostart_on, std::string& status_message,
    const form_model::PanelCallbacks& callbacks, bool enable);
/// "바탕화면 바로가기": "바탕화면에 바로가기를 만들었습니다." or "바로가기 생성 실패: {}".
void make_desktop_shortcut(
    std::string& status_message, const form_model::PanelCallbacks& callbacks);

/// The header row: "설정", "열림", and "닫기", which clears `settings_open`.
void settings_header(bool& settings_open);
/// The sound and text-size row.
void sound_font_settings(const form_model::PanelContext& context, const StatusSnapshot& snapshot);
/// The autostart and desktop-shortcut row.
void startup_and_shortcut_settings(const form_model::PanelContext& context);
/// "바로템 검색 열기" and its hint.
void site_search_link(const form_model::PanelContext& context);

} // namespace quorvel::app::panels
