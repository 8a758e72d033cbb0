#pragma once
// The form's buttons (add, save an edit, cancel) and the watch rows' edit and
// delete actions, as plain functions over the window's fields; the drawing
// code only calls them. Every result is a message text for the line under
// the form.

#include "app/form_model/watch_form_state.hpp"
#include "runtime/shared_status.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::app::form_model {

/// The window fields the form's buttons and the row actions change; the
/// shell holds them in its application record.
struct FormEditTarget {
    WatchForm& form;
    std::optional<std::string>& editing_id;
    bool& settings_open;
    std::string& status_message;
    std::atomic<bool>& config_changed_flag;
    /// Only `recent_alerts` is written, after a saved edit.
    PoisonLock<runtime::SharedStatus>* status = nullptr;
};

/// "감시 추가": validates, builds the watch, appends it to cfg.json at
/// `config_path`. Success raises the flag, sets "감시를 추가했습니다." and
/// resets the form; a failure sets its text and changes nothing else.
void add_watch_from_form(FormEditTarget target, std::string_view config_path);

/// "수정 저장" for the watch `editing_id` names: replaces it whole. Success
/// also empties the recent alerts, closes the settings section and leaves
/// editing mode.
void save_edited_watch(FormEditTarget target, std::string_view config_path);

/// "취소": resets the form, leaves editing mode, empties the message.
void cancel_edit(FormEditTarget target);

/// "수정" of a watch row: loads the watch `id` into the form for editing and
/// opens the settings section; returns false (with "감시를 불러오지 못했습니다.")
/// when the watch cannot be loaded.
[[nodiscard]] bool load_watch_for_edit(
    FormEditTarget target, std::string_view config_path, std::string_view id);

/// "삭제" of a watch row: removes every watch with `url` from cfg.json.
void delete_watch_by_url(FormEditTarget target, std::string_view config_path, std::string_view url);

} // namespace quorvel::app::form_model
