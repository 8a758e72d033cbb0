#pragma once
// The window's editing of cfg.json: the file is read as a generic JSON
// document, its "watches" array is changed, and the whole document is written
// back with every object's keys sorted, so keys no record defines survive.
// The form's buttons (add, save an edit, cancel) and the watch rows' edit and
// delete actions are plain functions here; the drawing code only calls them.
// Every result is a message text for the line under the form.

#include "app/window_records.hpp"
#include "core/result.hpp"
#include "runtime/shared_status.hpp"

#include <atomic>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Reads and parses the configuration file. Errors: "설정 읽기 실패: {}",
/// "설정 파싱 실패: {}".
Result<nlohmann::json> read_config_value(std::string_view path);

/// Writes the document in pretty form (two-space indentation, sorted keys, no
/// final line break) through the atomic writer: a symlinked file keeps its
/// link and the file keeps its mode. Errors: "저장 직렬화 실패: {}",
/// "설정 쓰기 실패: {}". The folder is not created.
Result<void> write_config_value(std::string_view path, const nlohmann::json& document);

/// The trimmed URL, or "URL을 입력하세요.", "지원하지 않는 거래소 URL입니다(바로템 등).",
/// "설정 경로를 찾을 수 없습니다." in that order of checks.
Result<std::string> validate_form_url(bool has_config_path, std::string_view url);

/// The pieces of a form text split at "," and line feeds, each trimmed of
/// white space, empty pieces dropped, in order.
std::vector<std::string> split_keywords_next(std::string_view text);

/// The watch object the form describes. Errors: "지정가는 숫자여야 합니다.",
/// then "수량은 숫자여야 합니다.".
Result<nlohmann::json> form_to_watch_json(std::string_view id, const WatchForm& form);

/// "local-" and the SipHash-1-3 digest (zero keys) of the trimmed URL's bytes
/// followed by the byte 0xFF, in lowercase hexadecimal.
std::string local_watch_id(std::string_view trimmed_url);

/// The id of a further round: round 0 is local_watch_id(trimmed_url); round
/// n > 0 hashes the URL's bytes, the byte 0xFF and n in decimal the same way.
std::string local_watch_id(std::string_view trimmed_url, std::uint64_t round);

/// The id of the first round, counting from 0, that no element of `watches`
/// holds: a new watch never shares an id with one the file already has.
std::string unused_local_watch_id(std::string_view trimmed_url, const nlohmann::json& watches);

/// The first element of `watches` whose "id" is a string equal to `id`, or
/// nullptr (also when `watches` is no array).
const nlohmann::json* find_watch_by_id(const nlohmann::json& watches, std::string_view id);
nlohmann::json* find_watch_by_id(nlohmann::json& watches, std::string_view id);

/// The string elements of `criteria`[key] joined with ", "; other elements
/// are skipped; empty when the criteria or the array is missing.
std::string join_json_strings(const nlohmann::json* criteria, std::string_view key);

/// Removes, keeping the order of the rest, every element whose "url" is a
/// string equal to `url`.
void remove_watch_by_url(nlohmann::json& watches, std::string_view url);

/// The form for editing a stored watch object (the edit load): side first,
/// then the limit from "max_price" or "min_price", the quantity, the option
/// choices from the URL's query, names, keywords and switches.
WatchForm watch_json_to_form(const nlohmann::json& watch);

/// The window fields the form's buttons and the row actions change; the
/// shell holds them in its application record.
struct FormEditTarget {
    WatchForm& form;
    std::optional<std::string>& editing_id;
    bool& settings_open;
    std::string& status_message;
    std::atomic<bool>& config_changed_flag;
    /// Only `recent_alerts` is written, after a saved edit.
    PoisonLock<SharedStatus>* status = nullptr;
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
bool load_watch_for_edit(FormEditTarget target, std::string_view config_path, std::string_view id);

/// "삭제" of a watch row: removes every watch with `url` from cfg.json.
void delete_watch_by_url(FormEditTarget target, std::string_view config_path, std::string_view url);
