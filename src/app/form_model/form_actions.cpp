// The form's buttons and the watch rows' actions over cfg.json. Each reads
// the whole document, changes its "watches" array and writes it back.

#include "app/form_model/form_actions.hpp"

#include "app/form_model/config_document.hpp"
#include "app/form_model/watch_form_validation.hpp"
#include "app/form_model/watch_json.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace quorvel::app::form_model {

using nlohmann::json;

namespace {

// The steps of an add or a saved edit up to the write; the first failure's
// text is the result.
Result<void> add_steps(const WatchForm& form, std::string_view config_path)
{
    // The URL the check returns, not the raw field, is what the duplicate test compares and what
    // the new id is made from.
    std::string url = TRY(validate_form_url(!config_path.empty(), form.url));
    // The number checks come before the file is read, as before.
    (void)TRY(form_to_watch_json(local_watch_id(url), form));
    json document = TRY(read_config_value(config_path));
    if (!document.is_object())
        return fail("설정 형식이 올바르지 않습니다.");
    // A file without "watches" gets an empty array here, so the first add works. A "watches" key
    // that exists but is not an array fails below instead.
    if (!document.contains("watches"))
        document["watches"] = json::array();
    json& watches = document["watches"];
    if (!watches.is_array())
        return fail("watches 형식이 올바르지 않습니다.");
    // One existing entry whose "url" equals this URL stops the add before anything is written, so
    // the file stays as it was.
    for (const auto& existing : watches)
        if (holds_string(existing, "url", url))
            return fail("이미 등록된 URL입니다.");
    // A watch edited to another URL keeps the id its first URL gave it, so
    // this URL's own id may be taken already.
    json watch = TRY(form_to_watch_json(unused_local_watch_id(url, watches), form));
    watches.push_back(std::move(watch));
    return write_config_value(config_path, document);
}

// An edit keeps the given id, and the entry the form builds replaces the old one whole.
Result<void> save_steps(const WatchForm& form, std::string_view config_path, std::string_view id)
{
    std::string url = TRY(validate_form_url(!config_path.empty(), form.url));
    json watch = TRY(form_to_watch_json(id, form));
    json document = TRY(read_config_value(config_path));
    json* watches = nullptr;
    // Unlike an add, a missing or non-array "watches" is an error here, since there must be an
    // entry to replace.
    if (document.is_object()) {
        auto it = document.find("watches");
        if (it != document.end() && it->is_array())
            watches = &*it;
    }
    if (watches == nullptr)
        return fail("watches 형식이 올바르지 않습니다.");
    // The entry being edited is skipped, so saving a watch under its own URL passes. Only an entry
    // with another id and the same URL refuses.
    for (const auto& existing : *watches)
        if (!holds_string(existing, "id", id) && holds_string(existing, "url", url))
            return fail("다른 감시가 이미 쓰는 URL입니다.");
    json* target = find_watch_by_id(*watches, id);
    if (target == nullptr)
        return fail("수정할 감시를 찾을 수 없습니다.");
    *target = std::move(watch);
    return write_config_value(config_path, document);
}

} // namespace

// FormEditTarget holds references, so this by-value copy still writes the window's own fields.
void add_watch_from_form(FormEditTarget target, std::string_view config_path)
{
    auto added = add_steps(target.form, config_path);
    if (!added) {
        target.status_message = added.error().message();
        return;
    }
    // The flag is raised only after the file was written.
    target.config_changed_flag.store(true);
    target.status_message = "감시를 추가했습니다.";
    target.form = WatchForm {};
}

void save_edited_watch(FormEditTarget target, std::string_view config_path)
{
    // With no watch in editing mode there is nothing to save, and not even the message changes.
    if (!target.editing_id)
        return;
    auto saved = save_steps(target.form, config_path, *target.editing_id);
    if (!saved) {
        target.status_message = saved.error().message();
        return;
    }
    target.config_changed_flag.store(true);
    target.status_message = "감시를 수정했습니다.";
    target.form = WatchForm {};
    // A null status leaves the recent alerts as they are.
    if (target.status != nullptr)
        (void)target.status->with_locked([](runtime::SharedStatus& s) { s.recent_alerts.clear(); });
    target.settings_open = false;
    target.editing_id.reset();
}

void cancel_edit(FormEditTarget target)
{
    // The settings section is left open or closed as it was.
    target.form = WatchForm {};
    target.editing_id.reset();
    target.status_message.clear();
}

bool load_watch_for_edit(FormEditTarget target, std::string_view config_path, std::string_view id)
{
    const json* watch = nullptr;
    // The document starts as a failure, so an empty path and a failed read both end in the null
    // watch below. `watch` points into `document`, which lives until the form is filled.
    Result<json> document = fail("");
    if (!config_path.empty()) {
        document = read_config_value(config_path);
        if (document && document->is_object()) {
            auto it = document->find("watches");
            if (it != document->end())
                watch = find_watch_by_id(*it, id);
        }
    }
    // An empty path, an unreadable file, no "watches" or no entry with this id all give the same
    // message and leave the form untouched.
    if (watch == nullptr) {
        target.status_message = "감시를 불러오지 못했습니다.";
        return false;
    }
    target.form = watch_json_to_form(*watch);
    target.editing_id = std::string(id);
    target.settings_open = true;
    target.status_message = "설정 창의 폼에서 수정 후 '수정 저장'을 누르세요.";
    return true;
}

void delete_watch_by_url(FormEditTarget target, std::string_view config_path, std::string_view url)
{
    if (config_path.empty()) {
        target.status_message = "설정 경로를 찾을 수 없습니다.";
        return;
    }
    auto document = read_config_value(config_path);
    if (!document) {
        target.status_message = document.error().message();
        return;
    }
    // A document that is not an object or has no "watches" array is written back as read.
    if (document->is_object()) {
        auto it = document->find("watches");
        if (it != document->end() && it->is_array())
            remove_watch_by_url(*it, url);
    }
    auto written = write_config_value(config_path, *document);
    if (!written) {
        target.status_message = written.error().message();
        return;
    }
    // The flag is raised only after a successful write.
    target.config_changed_flag.store(true);
    target.status_message = "감시를 삭제했습니다.";
}

} // namespace quorvel::app::form_model
