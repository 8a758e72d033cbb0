// The form's and the watch rows' actions on cfg.json.

#include "app/form_model/form_actions.hpp"
#include "app/form_model/watch_json.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace quorvel::app::form_model {

using nlohmann::json;
using test_support::TempDir;

namespace {

// The window fields the actions change, in one place.
struct EditFixture {
    // The form that the actions read and reset.
    WatchForm form;
    // The id of the watch being edited. It is empty while adding.
    std::optional<std::string> editing_id;
    bool settings_open = true;
    std::string status_message;
    // Raised by each successful action in these tests, and left down by every failure.
    std::atomic<bool> config_changed { false };
    // The shared runtime status. A successful edit save clears its recent alerts.
    PoisonLock<runtime::SharedStatus> status;

    // The target refers to the fixture's own fields, so the fixture must outlive every target it
    // gives out.
    FormEditTarget target()
    {
        return FormEditTarget { form, editing_id, settings_open, status_message, config_changed,
            &status };
    }
};

json read_json(const std::filesystem::path& path)
{
    return json::parse(test_support::read_file(path));
}

} // namespace

TEST(add_watch_from_form, appends_and_keeps_every_other_key_sorted)
{
    TempDir dir;
    auto cfg = dir / "cfg.json";
    // The fixture's keys are unsorted, yet after the write every object's keys come out sorted.
    test_support::write_file(cfg, test_support::fixture("app_panels/cfg_unsorted.json"));
    json before = read_json(cfg);
    EditFixture app;
    app.form.url = " https://www.barotem.com/product/lists/8 ";
    app.form.name = "새 감시";
    // On success the message is set, the flag raised, the form emptied and editing left.
    add_watch_from_form(app.target(), cfg.string());
    EXPECT_EQ(app.status_message, "감시를 추가했습니다.");
    EXPECT_TRUE(app.config_changed);
    EXPECT_EQ(app.form.url, "");
    EXPECT_FALSE(app.editing_id);

    json after = read_json(cfg);
    ASSERT_EQ(after["watches"].size(), 3u);
    // The new watch is appended after the two existing ones. Its id comes from the trimmed URL.
    EXPECT_EQ(after["watches"][2]["id"], local_watch_id("https://www.barotem.com/product/lists/8"));
    after["watches"].erase(2);
    // With the added watch removed, the document equals the original: no other value changed.
    EXPECT_EQ(after, before);
    // On disk: pretty, every object's keys sorted.
    std::string text = test_support::read_file(cfg);
    EXPECT_EQ(text, read_json(cfg).dump(2));
    EXPECT_TRUE(text.starts_with("{\n  \"policy\": {\n    \"min_interval_secs\": 30,")) << text;
}

TEST(add_watch_from_form, failures_leave_file_form_and_flag_alone)
{
    struct Case {
        const char* name;
        const char* content; // nullptr: no file
        const char* url;
        const char* expected;
    } cases[] = {
        { "root array", "[1]", "https://www.barotem.com/a", "설정 형식이 올바르지 않습니다." },
        { "watches object", R"({"watches":{}})", "https://www.barotem.com/a",
            "watches 형식이 올바르지 않습니다." },
        { "watches null", R"({"watches":null})", "https://www.barotem.com/a",
            "watches 형식이 올바르지 않습니다." },
        { "duplicate trimmed URL", R"({"watches":[{"url":"https://www.barotem.com/a"}]})",
            " https://www.barotem.com/a ", "이미 등록된 URL입니다." },
        { "not JSON", "{", "https://www.barotem.com/a", nullptr },
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto cfg = dir / "cfg.json";
        test_support::write_file(cfg, c.content);
        EditFixture app;
        app.form.url = c.url;
        app.form.name = "keep";
        add_watch_from_form(app.target(), cfg.string());
        if (c.expected)
            EXPECT_EQ(app.status_message, c.expected) << c.name;
        else
            EXPECT_TRUE(app.status_message.starts_with("설정 파싱 실패: ")) << c.name;
        EXPECT_EQ(test_support::read_file(cfg), c.content) << c.name;
        EXPECT_FALSE(app.config_changed) << c.name;
        EXPECT_EQ(app.form.name, "keep") << c.name;
    }

    EditFixture app;
    app.form.url = "https://www.barotem.com/a";
    // An empty config path is refused before any file is touched.
    add_watch_from_form(app.target(), "");
    EXPECT_EQ(app.status_message, "설정 경로를 찾을 수 없습니다.");
}

TEST(add_watch_from_form, creates_the_watches_array_when_missing)
{
    TempDir dir;
    auto cfg = dir / "cfg.json";
    test_support::write_file(cfg, R"({"sound":"im"})");
    EditFixture app;
    app.form.url = "https://www.barotem.com/a?sell=sell";
    // buy_side rewrites sell=sell to sell=buy in the stored URL.
    app.form.buy_side = true;
    add_watch_from_form(app.target(), cfg.string());
    json after = read_json(cfg);
    ASSERT_EQ(after["watches"].size(), 1u);
    EXPECT_EQ(after["watches"][0]["url"], "https://www.barotem.com/a?sell=buy");
    // The duplicate check compares the typed URL, not the rewritten one.
    app.form.url = "https://www.barotem.com/a?sell=sell";
    // The second add of the same typed URL succeeds, because only the rewritten URL is stored.
    add_watch_from_form(app.target(), cfg.string());
    EXPECT_EQ(app.status_message, "감시를 추가했습니다.");
    EXPECT_EQ(read_json(cfg)["watches"].size(), 2u);
}

TEST(save_edited_watch, replaces_the_watch_whole_and_leaves_editing)
{
    TempDir dir;
    auto cfg = dir / "cfg.json";
    test_support::write_file(cfg, test_support::fixture("app_panels/cfg_unsorted.json"));
    EditFixture app;
    // An alert row is placed in the shared status so that the save's clearing of alerts can be
    // seen.
    ASSERT_TRUE(app.status.with_locked(
        [](runtime::SharedStatus& s) { s.recent_alerts.push_back(runtime::AlertRow {}); }));
    // Fills the form from the watch with id w-1 and sets editing_id to that id.
    ASSERT_TRUE(load_watch_for_edit(app.target(), cfg.string(), "w-1"));
    EXPECT_EQ(app.editing_id, "w-1");
    EXPECT_EQ(app.form.name, "아데나");
    EXPECT_EQ(app.form.limit_price, "1200");
    EXPECT_EQ(app.form.quantity, "10");
    EXPECT_EQ(app.form.option_choices.at("opt1"), "101");
    // An emptied name is saved as no name key at all.
    app.form.name = "";
    save_edited_watch(app.target(), cfg.string());
    EXPECT_EQ(app.status_message, "감시를 수정했습니다.");
    EXPECT_FALSE(app.editing_id);
    EXPECT_FALSE(app.settings_open);
    EXPECT_TRUE(app.config_changed);
    EXPECT_TRUE(
        app.status.with_locked([](runtime::SharedStatus& s) { return s.recent_alerts.empty(); })
            .value());
    json saved = read_json(cfg)["watches"][0];
    EXPECT_EQ(saved["id"], "w-1");
    EXPECT_FALSE(saved.contains("name"));
    // The watch is replaced whole: keys the form does not know, such as future_switch, are
    // dropped.
    EXPECT_FALSE(saved.contains("future_switch"));
    // A quantity of 10 is saved as the criterion pair ["gte", 10].
    EXPECT_EQ(saved["criteria"]["quantity"], json({ "gte", 10 }));
}

TEST(save_edited_watch, reports_conflicts_and_a_vanished_watch)
{
    struct Case {
        const char* name;
        const char* content;
        const char* url;
        const char* expected;
    } cases[] = {
        { "URL of another watch",
            R"({"watches":[{"id":"me","url":"https://www.barotem.com/a"},{"id":"o","url":"https://www.barotem.com/b"}]})",
            "https://www.barotem.com/b", "다른 감시가 이미 쓰는 URL입니다." },
        { "deleted meanwhile", R"({"watches":[{"id":"o","url":"https://www.barotem.com/b"}]})",
            "https://www.barotem.com/a", "수정할 감시를 찾을 수 없습니다." },
        { "root not an object", "[]", "https://www.barotem.com/a",
            "watches 형식이 올바르지 않습니다." },
        { "no watches", "{}", "https://www.barotem.com/a", "watches 형식이 올바르지 않습니다." },
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto cfg = dir / "cfg.json";
        test_support::write_file(cfg, c.content);
        EditFixture app;
        app.editing_id = "me";
        app.form.url = c.url;
        save_edited_watch(app.target(), cfg.string());
        EXPECT_EQ(app.status_message, c.expected) << c.name;
        // On each failure editing keeps the same id, the settings panel stays open and the file is
        // unchanged.
        EXPECT_EQ(app.editing_id, "me") << c.name;
        EXPECT_TRUE(app.settings_open) << c.name;
        EXPECT_EQ(test_support::read_file(cfg), c.content) << c.name;
    }
}

TEST(cancel_edit, resets_the_form_and_leaves_editing)
{
    EditFixture app;
    app.editing_id = "x";
    app.form.url = "u";
    app.form.notify_new_lowest = false;
    app.status_message = "m";
    cancel_edit(app.target());
    EXPECT_FALSE(app.editing_id);
    EXPECT_EQ(app.form.url, "");
    // A reset form has notify_new_lowest true again, as a new WatchForm does.
    EXPECT_TRUE(app.form.notify_new_lowest);
    EXPECT_EQ(app.status_message, "");
}

TEST(load_watch_for_edit, shows_one_message_for_every_failure)
{
    TempDir dir;
    auto cfg = dir / "cfg.json";
    // A parse failure, an empty list, a watches object and a numeric id all fail with the same
    // message.
    for (const char* content :
        { "{", R"({"watches":[]})", R"({"watches":{}})", R"({"watches":[{"id":1}]})" }) {
        test_support::write_file(cfg, content);
        EditFixture app;
        EXPECT_FALSE(load_watch_for_edit(app.target(), cfg.string(), "1")) << content;
        EXPECT_EQ(app.status_message, "감시를 불러오지 못했습니다.") << content;
        EXPECT_FALSE(app.editing_id);
    }
    EditFixture app;
    // An empty path fails with that same message.
    EXPECT_FALSE(load_watch_for_edit(app.target(), "", "1"));
    EXPECT_EQ(app.status_message, "감시를 불러오지 못했습니다.");
}

TEST(delete_watch_by_url, removes_all_with_the_url_and_reports_success_even_when_none)
{
    TempDir dir;
    auto cfg = dir / "cfg.json";
    test_support::write_file(cfg,
        R"({"watches":[{"id":"a","url":"u"},{"id":"b","url":"u"},{"id":"c","url":"v"}],"z":1})");
    EditFixture app;
    app.editing_id = "a";
    // Both watches with URL u go, while the third watch and the other key stay.
    delete_watch_by_url(app.target(), cfg.string(), "u");
    EXPECT_EQ(app.status_message, "감시를 삭제했습니다.");
    EXPECT_TRUE(app.config_changed);
    // Deleting does not end an edit, even of the watch just deleted.
    EXPECT_EQ(app.editing_id, "a");
    EXPECT_EQ(read_json(cfg), json::parse(R"({"watches":[{"id":"c","url":"v"}],"z":1})"));

    // The form still edits the deleted watch: saving finds it gone.
    app.form.url = "https://www.barotem.com/a";
    save_edited_watch(app.target(), cfg.string());
    EXPECT_EQ(app.status_message, "수정할 감시를 찾을 수 없습니다.");

    EditFixture none;
    delete_watch_by_url(none.target(), cfg.string(), "nothing");
    // A URL that matches nothing still reports success.
    EXPECT_EQ(none.status_message, "감시를 삭제했습니다.");

    EditFixture no_path;
    delete_watch_by_url(no_path.target(), "", "u");
    EXPECT_EQ(no_path.status_message, "설정 경로를 찾을 수 없습니다.");
    EXPECT_FALSE(no_path.config_changed);

    EditFixture unreadable;
    // A path to no file fails at reading and leaves the flag down.
    delete_watch_by_url(unreadable.target(), (dir / "none.json").string(), "u");
    EXPECT_TRUE(unreadable.status_message.starts_with("설정 읽기 실패: "));
    EXPECT_FALSE(unreadable.config_changed);
}

TEST(add_watch_from_form, a_url_whose_id_an_edited_watch_kept_gets_another_id)
{
    // Add A, edit it to B (it keeps A's id), add A again.
    const std::string a = "https://www.barotem.com/product/lists/1";
    const std::string b = "https://www.barotem.com/product/lists/2";
    TempDir dir;
    auto cfg = dir / "cfg.json";
    test_support::write_file(cfg, R"({"watches":[]})");
    EditFixture app;
    app.form.url = a;
    add_watch_from_form(app.target(), cfg.string());
    ASSERT_EQ(app.status_message, "감시를 추가했습니다.");
    // The id an add of A gets when A's first round id is free.
    const std::string first = local_watch_id(a);
    ASSERT_TRUE(load_watch_for_edit(app.target(), cfg.string(), first));
    app.form.url = b;
    save_edited_watch(app.target(), cfg.string());
    ASSERT_EQ(app.status_message, "감시를 수정했습니다.");
    app.form.url = a;
    add_watch_from_form(app.target(), cfg.string());
    ASSERT_EQ(app.status_message, "감시를 추가했습니다.");

    json watches = read_json(cfg)["watches"];
    ASSERT_EQ(watches.size(), 2u);
    EXPECT_EQ(watches[0]["id"], first);
    EXPECT_EQ(watches[0]["url"], b);
    EXPECT_EQ(watches[1]["url"], a);
    // A's first id is held by the edited watch, so the new add takes the next round's id,
    // local_watch_id(a, 1).
    EXPECT_NE(watches[1]["id"], first);
    EXPECT_EQ(watches[1]["id"], local_watch_id(a, 1));

    // With the second round taken too (a hand-edited file), the third; the
    // same file always gives the same id.
    watches.push_back({ { "id", local_watch_id(a, 1) } });
    // The id comes only from the list: with rounds 0 and 1 taken, the first free round is 2, on
    // every call.
    EXPECT_EQ(unused_local_watch_id(a, watches), local_watch_id(a, 2));
    EXPECT_EQ(unused_local_watch_id(a, watches), local_watch_id(a, 2));
    // For b round 0 is free, so b gets its plain id even though A's rounds are taken.
    EXPECT_EQ(unused_local_watch_id(b, watches), local_watch_id(b));
}

TEST(config_edit,
    nesting_the_watch_loop_accepts_is_edited_and_a_document_too_long_to_write_is_refused)
{
    // An unknown key nested deeper than any record reads (the loop skips it
    // at any depth) survives add, save and delete; one so deep that its
    // pretty form would outgrow what a reader reads is an edit that cannot
    // be made, and says so.
    auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const std::string url = "https://www.barotem.com/product/lists/9";
    // At 511, 600 and 1000 levels the junk value survives add, save and delete.
    for (int levels : { 511, 600, 1000 }) {
        SCOPED_TRACE(levels);
        TempDir dir;
        auto cfg = dir / "cfg.json";
        test_support::write_file(cfg, "{\"junk\":" + nested(levels) + ",\"watches\":[]}");
        EditFixture app;
        app.form.url = url;
        add_watch_from_form(app.target(), cfg.string());
        ASSERT_EQ(app.status_message, "감시를 추가했습니다.");
        ASSERT_TRUE(load_watch_for_edit(app.target(), cfg.string(), local_watch_id(url)));
        app.form.name = "x";
        save_edited_watch(app.target(), cfg.string());
        ASSERT_EQ(app.status_message, "감시를 수정했습니다.");
        delete_watch_by_url(app.target(), cfg.string(), url);
        ASSERT_EQ(app.status_message, "감시를 삭제했습니다.");
        json after = read_json(cfg);
        EXPECT_TRUE(after["watches"].empty());
        // The junk value compares equal to what was written before the edits.
        EXPECT_EQ(after["junk"], json::parse(nested(levels)));
    }
    {
        TempDir dir;
        auto cfg = dir / "cfg.json";
        // Pretty printing puts each of the 10000 brackets on its own line, indented two more
        // spaces per level. That is about 2 × 2 × (1 + … + 10000) ≈ 2 × 10^8 bytes, past 64 MiB.
        const std::string deep = "{\"junk\":" + nested(10000)
            + ",\"watches\":[{\"id\":\"w\",\"url\":\"https://www.barotem.com/product/lists/1\"}]}";
        test_support::write_file(cfg, deep);
        const std::string refused = "저장 직렬화 실패: 파일이 너무 큽니다(최대 64 MiB)";
        EditFixture app;
        app.form.url = url;
        add_watch_from_form(app.target(), cfg.string());
        EXPECT_EQ(app.status_message, refused);
        app.editing_id = "w";
        save_edited_watch(app.target(), cfg.string());
        EXPECT_EQ(app.status_message, refused);
        delete_watch_by_url(app.target(), cfg.string(), "https://www.barotem.com/product/lists/1");
        EXPECT_EQ(app.status_message, refused);
        // All three refused actions leave the file byte for byte as it was, and the flag down.
        EXPECT_EQ(test_support::read_file(cfg), deep);
        EXPECT_FALSE(app.config_changed);
    }
}

} // namespace quorvel::app::form_model
