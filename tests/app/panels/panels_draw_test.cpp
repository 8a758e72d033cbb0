// The panels and the form: their state changes as plain functions, and their
// drawing in an ImGui context without a window (a built default font atlas
// and frames without a renderer), with the pointer and SDL text events fed
// in as the window would.

#include "app/form/korean_input.hpp"
#include "app/form/option_load.hpp"
#include "app/form/text_field.hpp"
#include "app/form/watch_form.hpp"
#include "app/form_model/form_actions.hpp"
#include "app/panels/recent_alerts_panel.hpp"
#include "app/panels/settings_panel.hpp"
#include "app/panels/settings_section.hpp"
#include "app/panels/watch_list_panel.hpp"
#include "app/panels/watch_row_actions.hpp"
#include "app/ui/text.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/toolkit_context.hpp"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <functional>

namespace quorvel::app::panels {

using namespace ui;

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// One ImGui context with a default font, drawing into a full-size window.
class Gui {
public:
    // Runs one ImGui frame through the toolkit context, submitting `draw` inside the window named
    // "panels"; id_of and the tooltip lookup depend on that name.
    void frame(const std::function<void()>& draw) { toolkit_.frame("panels", draw); }

    // The ID a widget labelled `label` gets at the top of the test window.
    ImGuiID id_of(const char* label) { return ImGui::FindWindowByName("panels")->GetID(label); }

    // Moves the pointer over the widget `id`: scans the area until ImGui
    // reports it hovered. Returns false when it is nowhere.
    bool hover(ImGuiID id, const std::function<void()>& draw, float height = 120)
    {
        // Each point costs a whole frame. The steps of 3 and 6 points cover the 900-wide window up
        // to x 880, and `height` bounds the rows. For example, height 30 scans y = 2, 5, … 29,
        // which is 10 rows of about 147 columns.
        for (float y = 2; y < height; y += 3)
            for (float x = 2; x < 880; x += 6) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                frame(draw);
                // Either field counts: HoveredId reflects the frame just drawn, and
                // HoveredIdPreviousFrame the one before it. Widgets that record their hover at
                // different points of a frame are still found.
                if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id)
                    return true;
            }
        // A false result is meaningful: tests use it to assert that a widget was not drawn at all.
        return false;
    }

    // Presses and releases the left button where the pointer is.
    void click(const std::function<void()>& draw)
    {
        // ImGui buttons fire on release while hovered, so the press and the release need separate
        // frames. The pointer must already be over the widget, for instance through hover().
        ImGui::GetIO().MouseDown[0] = true;
        frame(draw);
        ImGui::GetIO().MouseDown[0] = false;
        frame(draw);
    }

    bool tooltip_shown() const
    {
        // ImGui names the first tooltip window "##Tooltip_00". That window object outlives the
        // frame, so only its Active flag tells whether a tooltip was submitted in the frame just
        // drawn.
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        return tooltip != nullptr && tooltip->Active;
    }

private:
    // The 900×1400 size is wide enough for hover's scan to x 880, and tall enough for all panels
    // drawn together.
    test_support::ToolkitContext toolkit_ { ImVec2(900, 1400) };
};

// The application state around a PanelContext.
struct App {
    // Every panel context is built over these members, so state changed by a draw or an action
    // stays here for the next frame and for the assertions.
    form_model::WatchForm form;
    form_model::PanelFields fields;
    runtime::ControlFlags flags;
    // The tests use with_locked's result as an optional-like value: they test it for truth and
    // read .value() from it.
    PoisonLock<runtime::SharedStatus> status;
    form_model::PanelCallbacks callbacks;
    // Starts at the clock's epoch and moves only when a test adds to it, which keeps the cool-down
    // cases exact.
    Clock::time_point now {};
    std::vector<std::string> opened;

    // Set by the request_repaint callback, so a test can see that an action asked for a redraw.
    bool repaint_requested = false;

    App()
    {
        // The callbacks capture `this`. An App that is copied or moved would leave them pointing
        // at the old object, so each test keeps its App in place.
        callbacks.now = [this] { return now; };
        callbacks.request_repaint = [this] { repaint_requested = true; };
        callbacks.open_url = [this](const std::string& url) { opened.push_back(url); };
    }
    // Builds a fresh context over the same members on each call. Every draw therefore sees the
    // latest form, fields, flags and shared status.
    form_model::PanelContext context()
    {
        return form_model::PanelContext::over(form, fields, flags, &status, callbacks);
    }
};

// The 200-character title is longer than any row, which forces the ellipsis path. A URL present or
// absent decides whether the row offers a link.
runtime::AlertRow alert(const char* kind, bool price_alert, std::optional<std::string> url)
{
    runtime::AlertRow row;
    row.time_text = "12:00:01";
    row.kind_label = kind;
    row.price_text = "1200원";
    row.quantity_text = "10만";
    row.title = std::string(200, 'T');
    row.url = std::move(url);
    row.is_price_alert = price_alert;
    return row;
}

} // namespace

// Each font-size setting maps to a fixed point size, from Small at 11 up to XLarge at 18.
// ScopedTextSize's test relies on the same values.
TEST(alert_text_size, follows_the_override_before_the_snapshot)
{
    struct Case {
        records::FontSize size;
        float points;
    } cases[] = { { records::FontSize::Small, 11 }, { records::FontSize::Normal, 13 },
        { records::FontSize::Large, 15.5f }, { records::FontSize::XLarge, 18 } };
    for (const auto& c : cases)
        EXPECT_EQ(alert_text_size(c.size), c.points);
}

TEST(check_now, cools_down_for_ten_whole_seconds_and_stays_off_while_paused)
{
    // Cooldown trace from epoch t: 9999 ms after a check the button is still disabled, and at
    // exactly 10 s it is enabled again, so the bound is inclusive. Pausing disables it even with
    // no earlier check, and even an hour later.
    Clock::time_point t {};
    struct Case {
        bool paused;
        std::optional<Clock::time_point> last;
        Clock::time_point now;
        bool enabled;
        const char* hover;
    } cases[] = {
        { false, std::nullopt, t, true, "모든 감시를 즉시 다시 확인합니다 (10초 간격)" },
        { false, t, t + 9999ms, false, "10초 후 다시 사용할 수 있습니다" },
        { false, t, t + 10s, true, "모든 감시를 즉시 다시 확인합니다 (10초 간격)" },
        { true, std::nullopt, t + 1h, false,
            "감시가 중지되어 있습니다 — '감시 시작' 후 사용하세요" },
        { true, t, t + 1s, false, "감시가 중지되어 있습니다 — '감시 시작' 후 사용하세요" },
    };
    for (const auto& c : cases) {
        // The enabled state and the hover text are checked together, so the text always explains
        // the current state.
        EXPECT_EQ(check_now_enabled(c.paused, c.last, c.now), c.enabled);
        EXPECT_STREQ(check_now_hover(c.paused, c.last, c.now), c.hover);
    }
}

TEST(recent_alerts_header, a_click_asks_the_loop_and_starts_the_cool_down_shown_when_disabled)
{
    Gui gui;
    App app;
    std::vector<runtime::AlertRow> rows { alert("급락", true, "https://www.barotem.com/i/1") };
    // The rows argument is what the header draws from; the shared status is only changed by the
    // buttons.
    auto draw = [&] { recent_alerts_header(app.context(), rows); };
    gui.frame(draw);
    ImGuiID button = gui.id_of("지금 불러오기");
    ASSERT_TRUE(gui.hover(button, draw));
    EXPECT_TRUE(gui.tooltip_shown());
    // The click both raises the loop's check_now flag and stamps last_check_now with the injected
    // clock, which starts the cool-down.
    gui.click(draw);
    EXPECT_TRUE(app.flags.check_now);
    EXPECT_EQ(app.fields.last_check_now, app.now);

    // Disabled now: a second click changes nothing, the hover text still shows.
    app.flags.check_now = false;
    app.now += 5s;
    gui.click(draw);
    EXPECT_FALSE(app.flags.check_now);
    // A frame without a click, still hovering, shows that a disabled button keeps its hover text.
    gui.frame(draw);
    EXPECT_TRUE(gui.tooltip_shown());
    // 5 s plus 5 s makes 10 s since the stamp, which is the inclusive bound, so the third click
    // works again.
    app.now += 5s;
    gui.click(draw);
    EXPECT_TRUE(app.flags.check_now);
}

TEST(recent_alerts_header, clear_button_empties_the_shared_rows_and_is_absent_without_rows)
{
    Gui gui;
    App app;
    // The shared status gets a row of its own, separate from the rows passed to the draw. Clearing
    // must act on the shared list.
    ASSERT_TRUE(app.status.with_locked(
        [](runtime::SharedStatus& s) { s.recent_alerts.push_back(runtime::AlertRow {}); }));
    std::vector<runtime::AlertRow> none;
    auto draw_empty = [&] { recent_alerts_header(app.context(), none); };
    gui.frame(draw_empty);
    // With no rows the clear button is absent, so a scan of the top 30 points finds nothing.
    EXPECT_FALSE(gui.hover(gui.id_of("기록 지우기"), draw_empty, 30));

    std::vector<runtime::AlertRow> rows { alert("판매됨", false, std::nullopt) };
    auto draw = [&] { recent_alerts_header(app.context(), rows); };
    ASSERT_TRUE(gui.hover(gui.id_of("기록 지우기"), draw));
    gui.click(draw);
    // The lambda's bool comes back wrapped; .value() reads it after the lock succeeded.
    EXPECT_TRUE(
        app.status.with_locked([](runtime::SharedStatus& s) { return s.recent_alerts.empty(); })
            .value());
}

TEST(panels, draw_every_block_with_rows_alerts_and_a_loaded_form)
{
    Gui gui;
    App app;
    StatusSnapshot snapshot;
    snapshot.config_path_text = "/nonexistent/cfg.json";
    snapshot.watch_rows = { { "a", "https://www.barotem.com/l?sell=sell", "요약", std::nullopt },
        { "b", "https://example.org/", "요약 2", std::string("이름") } };
    snapshot.recent_alerts = { alert("급락", true, "https://www.barotem.com/i/1"),
        alert("판매됨", false, std::nullopt) };
    // Gives one alert an extra text so that optional field is drawn too.
    snapshot.recent_alerts[1].extra = "+9";
    // The XLarge override makes the alerts panel draw at a text size other than the body's.
    app.fields.font_override = records::FontSize::XLarge;
    app.fields.editing_id = "a";
    app.fields.status_message = "감시를 추가했습니다.";
    app.form.option_groups = { { "sell", "구분", { { "sell", "팝니다" } } },
        { "opt1", "서버", { { "101", "데포로쥬" } } } };
    // A load in progress with groups already present exercises the form's loading state while its
    // option combos are drawn.
    app.form.options_loading = true;
    // Several frames carry the draw past the first-frame state of new windows and widgets. Only
    // the absence of side effects is checked.
    for (int i = 0; i < 3; ++i)
        gui.frame([&] {
            watch_form_section(app.context(), snapshot);
            watch_list_panel(app.context(), snapshot);
            recent_alerts_panel(app.context(), snapshot);
        });
    // Nothing was clicked: nothing changed.
    EXPECT_FALSE(app.flags.config_changed);
    // With no clicks, the settings window is not opened and no URL is handed to the open_url
    // callback.
    EXPECT_TRUE(app.fields.settings_open == false);
    EXPECT_TRUE(app.opened.empty());
}

TEST(watch_form_section, its_buttons_add_the_typed_watch_and_cancel_an_edit)
{
    test_support::TempDir dir;
    auto cfg = dir / "cfg.json";
    // The action writes to a real config file, so a temporary one starts with an empty watch list.
    test_support::write_file(cfg, R"({"watches": [], "sound": "default"})");
    Gui gui;
    App app;
    StatusSnapshot snapshot;
    snapshot.config_path_text = cfg.string();
    // The surrounding spaces and the thousands separator in the price test the form's trimming and
    // parsing: "1,500" must be stored as 1500.
    app.form.url = " https://www.barotem.com/product/lists/3?sell=sell ";
    app.form.name = "아데나";
    app.form.limit_price = "1,500";

    // With no message and not editing, the section's last item is its
    // "감시 추가" button; with an edit under way it is "취소".
    ImVec2 last_item;
    // Records the top-left of the last submitted item, moved 4 points inward so the pointer lands
    // inside the button rather than on its edge.
    auto draw = [&] {
        watch_form_section(app.context(), snapshot);
        last_item = ImGui::GetItemRectMin();
        last_item.x += 4;
        last_item.y += 4;
    };
    gui.frame(draw);
    // One frame with the pointer placed lets ImGui register the hover before the press and release
    // frames.
    ImGui::GetIO().MousePos = last_item;
    gui.frame(draw);
    gui.click(draw);
    // A successful add sets the message, raises config_changed and clears the URL field.
    EXPECT_EQ(app.fields.status_message, "감시를 추가했습니다.");
    EXPECT_TRUE(app.flags.config_changed);
    EXPECT_EQ(app.form.url, "");
    // Reads the file back to check that the watch was actually written, not just reported.
    json watches = json::parse(test_support::read_file(cfg))["watches"];
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0]["name"], "아데나");
    EXPECT_EQ(watches[0]["criteria"]["max_price"], 1500);

    // Clearing the message matters: with a message shown, the section's last item is no longer the
    // button.
    app.fields.status_message.clear();
    // Any set editing_id switches the last button to the cancel action. This ID need not exist in
    // the file.
    app.fields.editing_id = "local-1";
    app.form.url = "x";
    gui.frame(draw);
    ImGui::GetIO().MousePos = last_item;
    gui.frame(draw);
    gui.click(draw);
    // Cancel ends the edit and empties the form.
    EXPECT_FALSE(app.fields.editing_id);
    EXPECT_EQ(app.form.url, "");
}

TEST(text_field, receives_committed_hangul_from_an_sdl_text_event)
{
    // The events subsystem is needed for SDL_PushEvent and SDL_PollEvent. It is shut down at the
    // end of the test.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    Gui gui;
    // Installs the IME position callback on this context's IO, as the window setup would.
    form::install_ime_position_callback(ImGui::GetIO());
    std::string name;
    bool focus = true;
    bool changed = false;
    auto draw = [&] {
        // Focus is requested in the first frame only. The second frame lets the field become the
        // active text input before any characters arrive.
        if (focus)
            ImGui::SetKeyboardFocusHere();
        focus = false;
        // The `|| changed` keeps a change reported in any frame, since only one frame receives the
        // text.
        changed = form::text_field("##name", name, 200, "예: 아데나 만당 감시") || changed;
    };
    gui.frame(draw);
    gui.frame(draw);

    SDL_Event event {};
    event.type = SDL_TEXTINPUT;
    // SDL_TEXTINPUT carries committed text as UTF-8 in a fixed char array; these three Hangul
    // syllables take 9 bytes plus the terminator.
    std::snprintf(event.text.text, sizeof event.text.text, "%s", "집행검");
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    SDL_Event polled;
    // The SDL backend turns each text event into input characters queued on ImGui's IO. The field
    // consumes them in the next frame.
    while (SDL_PollEvent(&polled))
        ImGui_ImplSDL2_ProcessEvent(&polled);
    gui.frame(draw);
    // The whole committed string arrives in one event, and the field stores it as UTF-8.
    EXPECT_EQ(name, "집행검");
    EXPECT_TRUE(changed);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The dialogs and the header lay out with gap(), the panels with space():
// one tops the item spacing up to the points, the other adds to it.
TEST(text_spacing, gap_tops_up_the_item_spacing_and_space_adds_to_it)
{
    struct Case {
        const char* name;
        void (*helper)(float);
        float points;
        float distance;
    };
    Gui gui;
    // Read after Gui is built, because the style belongs to the context it creates.
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const Case cases[] = {
        { "gap wider than the spacing", gap, 10.0f, 10.0f },
        { "gap narrower than the spacing", gap, 1.0f, spacing },
        { "space", space, 10.0f, spacing + 10.0f + spacing },
        { "space of nothing", space, 0.0f, 2.0f * spacing },
    };
    for (const Case& c : cases) {
        float above = 0.0f;
        float below = 0.0f;
        gui.frame([&] {
            ImGui::Dummy(ImVec2(10, 10));
            // Bottom edge of the first dummy. It pairs with the second dummy's top edge to measure
            // the vertical gap between them.
            above = ImGui::GetItemRectMax().y;
            c.helper(c.points);
            ImGui::Dummy(ImVec2(10, 10));
            below = ImGui::GetItemRectMin().y;
        });
        EXPECT_FLOAT_EQ(below - above, c.distance) << c.name;
    }
}

TEST(ellipsize, cuts_at_a_character_boundary_and_keeps_what_fits)
{
    Gui gui;
    // Text width needs the context's font, so ellipsize only runs inside a frame.
    gui.frame([] {
        EXPECT_EQ(ellipsize("short", 500), "short");
        std::string cut = ellipsize("가나다라마바사아자차카타파하", 40);
        EXPECT_TRUE(cut.ends_with("…"));
        EXPECT_LT(cut.size(), std::string("가나다라마바사아자차카타파하").size());
        // Whole characters only: what precedes the ellipsis is valid UTF-8.
        std::string head = cut.substr(0, cut.size() - std::string("…").size());
        // Each of these Hangul syllables takes 3 bytes in UTF-8. A head length that is a multiple
        // of 3 shows the cut never splits a character.
        EXPECT_EQ(head.size() % 3, 0u);
    });
}

TEST(ellipsize, keeps_the_longest_prefix_that_fits_whatever_the_length)
{
    Gui gui;
    gui.frame([] {
        // A title of a megabyte: cut in one pass over what fits, so a row
        // with such a title costs no more than a short one.
        std::string title;
        // Mixes ASCII and three-byte syllables, so the character after the cut varies in byte
        // length.
        while (title.size() < 1'000'000)
            title += "집행검 +9 팝니다 ";
        for (float width : { 40.0f, 120.0f, 300.0f }) {
            std::string cut = ellipsize(title, width);
            ASSERT_TRUE(cut.ends_with("…")) << width;
            // The cut, ellipsis included, fits the width.
            EXPECT_LE(ImGui::CalcTextSize(cut.c_str()).x, width) << width;
            // One more character would not have fitted.
            std::string head = cut.substr(0, cut.size() - std::string("…").size());
            // Finds the end of the next whole character: it steps past the next byte, then past
            // every continuation byte (top bits 10).
            std::size_t next = head.size() + 1;
            while (next < title.size() && (static_cast<unsigned char>(title[next]) & 0xC0) == 0x80)
                ++next;
            std::string longer = title.substr(0, next) + "…";
            // Adding that one character overflows, so the prefix kept is the longest that fits.
            EXPECT_GT(ImGui::CalcTextSize(longer.c_str()).x, width) << width;
        }
    });
}

TEST(combo_width, leaves_every_choice_room_beside_the_arrow_at_every_text_size)
{
    Gui gui;
    gui.frame([] {
        for (float size : { 11.0f, 14.0f, 18.0f, 24.0f }) {
            ScopedTextSize sized(size);
            // The width is computed under the current text size, so it scales with ScopedTextSize.
            float width = combo_width({ "이하", "이상", "리마인더", "더 크게" });
            // Space left for the text: the frame padding on both sides and the arrow square, which
            // is frame-height wide, are taken off the combo width.
            float room = width - 2 * ImGui::GetStyle().FramePadding.x - ImGui::GetFrameHeight();
            for (const char* choice : { "이하", "리마인더", "더 크게" })
                EXPECT_LE(ImGui::CalcTextSize(choice).x, room) << size << " " << choice;
        }
    });
}

TEST(frame_group, keeps_its_margin_inside_the_right_border)
{
    Gui gui;
    gui.frame([] {
        const ImVec2 margin(12, 10);
        // The window's right content edge in screen coordinates, taken before the group narrows
        // the region.
        float outer_right = ImGui::GetContentRegionMax().x + ImGui::GetWindowPos().x;
        begin_frame_group(margin);
        // Content that fills the width, as a right-aligned button does.
        ImGui::Button("닫기", ImVec2(ImGui::GetContentRegionAvail().x, 0));
        float button_right = ImGui::GetItemRectMax().x;
        auto [min, max] = end_frame_group(margin, 0, IM_COL32_WHITE, 1.0f, 0.0f);
        // The group's box reaches the window's content edge exactly, with no overflow past the
        // right border.
        EXPECT_FLOAT_EQ(max.x, outer_right);
        EXPECT_FLOAT_EQ(button_right, max.x - margin.x);
        // The region is the window's again after the group.
        EXPECT_FLOAT_EQ(ImGui::GetContentRegionMax().x + ImGui::GetWindowPos().x, outer_right);
    });
}

TEST(ScopedTextSize, draws_at_the_given_size_and_restores_the_font)
{
    Gui gui;
    gui.frame([] {
        float body = ImGui::GetFontSize();
        {
            // Sizes nest: each scope restores the size that was active when it began, so inner
            // Small returns to XLarge and outer XLarge returns to the body size.
            ScopedTextSize large(alert_text_size(records::FontSize::XLarge));
            EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 18.0f);
            {
                ScopedTextSize small(alert_text_size(records::FontSize::Small));
                EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 11.0f);
            }
            EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 18.0f);
        }
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), body);
        // After the scopes the font's Scale is back at 1, so later text draws at the body size
        // unchanged.
        EXPECT_FLOAT_EQ(ImGui::GetFont()->Scale, 1.0f);
    });
}

TEST(settings, picking_a_sound_writes_it_sorted_and_raises_the_flag)
{
    test_support::TempDir dir;
    auto cfg = dir / "cfg.json";
    test_support::write_file(cfg,
        R"({"watches": [], "font_size": "normal", "sound": "default", "b": {"z": 1, "a": 2}})");
    form_model::PanelFields fields;
    runtime::ControlFlags flags;
    // The shown value (Default) differs from the pick (Silent), so the pick is written, the
    // override set and config_changed raised.
    pick_sound(fields.sound_override, flags, fields.status_message, cfg.string(),
        records::NotifySound::Default, records::NotifySound::Silent);
    EXPECT_EQ(fields.status_message, "");
    EXPECT_EQ(fields.sound_override, records::NotifySound::Silent);
    EXPECT_TRUE(flags.config_changed);
    EXPECT_EQ(test_support::read_file(cfg),
        "{\n  \"b\": {\n    \"a\": 2,\n    \"z\": 1\n  },\n  \"font_size\": \"normal\",\n"
        "  \"sound\": \"silent\",\n  \"watches\": []\n}");

    // The loop reloads and reports the value: the override goes.
    StatusSnapshot snapshot;
    snapshot.sound = records::NotifySound::Silent;
    // Once the snapshot reports the picked value, the override is dropped and the shown value
    // comes from the loop again.
    clear_reported_overrides(fields.sound_override, fields.font_override, snapshot);
    EXPECT_FALSE(fields.sound_override);

    // The shown value again: nothing at all.
    flags.config_changed = false;
    // Picking the value already shown does nothing: no write, no flag, no override.
    pick_font_size(fields.font_override, flags, fields.status_message, cfg.string(),
        records::FontSize::Large, records::FontSize::Large);
    EXPECT_FALSE(flags.config_changed);
    EXPECT_FALSE(fields.font_override);

    pick_font_size(fields.font_override, flags, fields.status_message, cfg.string(),
        records::FontSize::Normal, records::FontSize::XLarge);
    // XLarge is stored under the name "x_large".
    EXPECT_EQ(json::parse(test_support::read_file(cfg))["font_size"], "x_large");
}

// A pick whose write fails keeps the override and raises the flag, and
// says in the settings why the file keeps its value.
TEST(settings, a_pick_that_cannot_be_written_keeps_the_override_raises_the_flag_and_says_why)
{
    test_support::TempDir dir;
    auto array_root = dir / "array.json";
    // Each file fails in a different way: an array root, truncated JSON, a missing path and a
    // FIFO. The empty path is a fifth case.
    test_support::write_file(array_root, "[1]");
    auto broken = dir / "broken.json";
    test_support::write_file(broken, "{\"sound\": ");
    auto fifo = dir / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        // Only the start is compared, since the rest carries the OS error text or a byte offset.
        std::string message; // the start of it
    } cases[] = {
        { std::string(), "설정 경로를 찾을 수 없습니다." },
        { array_root.string(), "설정 형식이 올바르지 않습니다." },
        { (dir / "none.json").string(), "설정 읽기 실패: No such file or directory" },
        { broken.string(), "설정 파싱 실패: JSON 구문 오류(바이트 " },
        { fifo.string(), "설정 읽기 실패: 일반 파일이 아닙니다(FIFO)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        form_model::PanelFields fields;
        runtime::ControlFlags flags;
        pick_sound(fields.sound_override, flags, fields.status_message, c.path,
            records::NotifySound::Default, records::NotifySound::Mail);
        // Even when the write fails, the override stays and the flag is raised, so the panel shows
        // the pick and the loop reloads.
        EXPECT_EQ(fields.sound_override, records::NotifySound::Mail);
        EXPECT_TRUE(flags.config_changed);
        EXPECT_TRUE(fields.status_message.starts_with(c.message)) << fields.status_message;
        fields.status_message.clear();
        pick_font_size(fields.font_override, flags, fields.status_message, c.path,
            records::FontSize::Normal, records::FontSize::Large);
        // The font-size pick reports the same reason through the same path.
        EXPECT_TRUE(fields.status_message.starts_with(c.message)) << fields.status_message;
    }
    // The failing files keep their content, and the missing one is not created.
    EXPECT_EQ(test_support::read_file(array_root), "[1]");
    EXPECT_EQ(test_support::read_file(broken), "{\"sound\": ");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.json"));
}

TEST(settings, autostart_and_shortcut_report_their_outcome)
{
    form_model::PanelFields fields;
    form_model::PanelCallbacks callbacks;
    std::vector<bool> asked;
    // Records each request and fails only on the third, so success in both directions is seen
    // before the failure.
    callbacks.set_autostart = [&](bool on) -> Result<void> {
        asked.push_back(on);
        if (asked.size() == 3)
            return fail("시작 폴더를 찾을 수 없습니다");
        return {};
    };
    toggle_autostart(fields.autostart_on, fields.status_message, callbacks, true);
    EXPECT_TRUE(fields.autostart_on);
    EXPECT_EQ(fields.status_message, "시작 시 자동 실행을 켰습니다.");
    toggle_autostart(fields.autostart_on, fields.status_message, callbacks, false);
    EXPECT_FALSE(fields.autostart_on);
    EXPECT_EQ(fields.status_message, "시작 시 자동 실행을 껐습니다.");
    toggle_autostart(fields.autostart_on, fields.status_message, callbacks, true);
    // On failure autostart_on keeps its previous value, which is off, and the message carries the
    // callback's reason after a prefix.
    EXPECT_FALSE(fields.autostart_on);
    EXPECT_EQ(fields.status_message, "자동 실행 설정 실패: 시작 폴더를 찾을 수 없습니다");

    callbacks.create_desktop_shortcut = []() -> Result<void> { return {}; };
    make_desktop_shortcut(fields.status_message, callbacks);
    EXPECT_EQ(fields.status_message, "바탕화면에 바로가기를 만들었습니다.");
    // The shortcut outcome goes only into the status message, with the callback's reason after a
    // prefix.
    callbacks.create_desktop_shortcut = []() -> Result<void> { return fail("권한 없음"); };
    make_desktop_shortcut(fields.status_message, callbacks);
    EXPECT_EQ(fields.status_message, "바로가기 생성 실패: 권한 없음");
}

TEST(watch_form, side_selector_rewrites_only_urls_with_a_scheme)
{
    struct Case {
        const char* url;
        bool buy_side;
        const char* expected;
    } cases[] = {
        { "www.barotem.com/l?sell=sell", true, "www.barotem.com/l?sell=sell" },
        { "https://www.barotem.com/l", true, "https://www.barotem.com/l?sell=buy" },
        { "https://www.barotem.com/l?sell=buy&a=1", false,
            "https://www.barotem.com/l?sell=sell&a=1" },
    };
    for (const auto& c : cases) {
        form_model::WatchForm form;
        form.url = c.url;
        form::select_side(form, c.buy_side);
        EXPECT_EQ(form.url, c.expected);
        EXPECT_EQ(form.buy_side, c.buy_side);
        // Choosing a side leaves url_changed_at unset, unlike an edit of the URL field.
        EXPECT_FALSE(form.url_changed_at);
    }
}

TEST(watch_form, a_url_edit_forgets_the_options_and_follows_the_sell_value)
{
    struct Case {
        const char* url;
        bool side_before;
        bool side_after;
    } cases[] = {
        { "https://www.barotem.com/l?sell=buy", false, true },
        { "https://www.barotem.com/l?sell=all", true, false },
        { "https://www.barotem.com/l?sell=", true, true },
        { "https://www.barotem.com/l", true, true },
    };
    for (const auto& c : cases) {
        form_model::WatchForm form;
        form.buy_side = c.side_before;
        form.url = c.url;
        form.option_groups = { { "opt1", "서버", { { "1", "a" } } } };
        form.option_choices.emplace("opt1", "1");
        // Every piece of options state is filled in so each one can be seen cleared.
        form.options_url = std::string(c.url) + "#old";
        form.options_error = "e";
        form.options_loading = true;
        form::url_field_changed(form, Clock::time_point {} + 3s);
        EXPECT_EQ(form.buy_side, c.side_after) << c.url;
        EXPECT_TRUE(form.option_groups.empty());
        EXPECT_TRUE(form.option_choices.empty());
        EXPECT_EQ(form.options_url, "");
        EXPECT_FALSE(form.options_error);
        EXPECT_TRUE(form.options_loading); // a load under way goes on
        // The edit time is stored as given, for later frames to measure from.
        EXPECT_EQ(form.url_changed_at, Clock::time_point {} + 3s);
    }
}

TEST(watch_form, loader_row_status_and_combo_labels)
{
    form_model::WatchForm form;
    form.url = "   ";
    // Whitespace alone does not count as a URL, so loading is not offered.
    EXPECT_FALSE(form::options_load_enabled(form));
    EXPECT_EQ(form::options_status(form).text, "URL을 붙여넣고 누르면 서버 등 필터를 가져옵니다");
    form.url = "https://www.barotem.com/l";
    EXPECT_TRUE(form::options_load_enabled(form));
    form.option_groups = { { "sell", "구분", { { "sell", "팝니다" } } },
        { "opt1", "서버", { { "101", "데포로쥬" }, { "", "전체 서버" } } } };
    // The count is of groups, here 2, not of choices.
    EXPECT_EQ(form::options_status(form).text, "옵션 2개를 불러왔습니다");
    form.options_error = "페이지를 불러오지 못했습니다: x";
    // An error takes precedence over the loaded count.
    EXPECT_TRUE(form::options_status(form).is_error);
    form.options_loading = true;
    EXPECT_FALSE(form::options_load_enabled(form));
    // Loading disables the button and takes precedence over the error in the status.
    EXPECT_EQ(form::options_status(form).text, "불러오는 중…");

    const auto& group = form.option_groups[1];
    // With no choice stored, the label is that of the group's empty-valued choice.
    EXPECT_EQ(form::option_choice_label(group, form), "전체 서버"); // no entry: the empty value
    form.option_choices["opt1"] = "999";
    // A stored value matching no choice falls back to "전체".
    EXPECT_EQ(form::option_choice_label(group, form), "전체");
    form.option_choices["opt1"] = "101";
    EXPECT_EQ(form::option_choice_label(group, form), "데포로쥬");

    // Narrow and wide inputs clamp to 150 and 300; 354 maps to 250 inside that range.
    EXPECT_EQ(form::form_field_width(100), 150);
    EXPECT_EQ(form::form_field_width(354), 250);
    EXPECT_EQ(form::form_field_width(1000), 300);
}

TEST(watch_rows, titles_and_open_addresses)
{
    // A missing name and an empty name both fall back to the same placeholder title.
    EXPECT_EQ(watch_row_title({ "a", "u", "s", std::nullopt }), "이름 없는 감시");
    EXPECT_EQ(watch_row_title({ "a", "u", "s", std::string() }), "이름 없는 감시");
    EXPECT_EQ(watch_row_title({ "a", "u", "s", std::string("아데나") }), "아데나");
    // That site's listing URLs get display and orderby appended for opening; other hosts open
    // unchanged.
    EXPECT_EQ(watch_open_url("https://www.barotem.com/l?sell=sell"),
        "https://www.barotem.com/l?sell=sell&display=2&orderby=3");
    EXPECT_EQ(watch_open_url("https://example.org/l?a=1"), "https://example.org/l?a=1");
}

// A row's delete or failed edit leaves its message as that row's note, which
// lasts while it is the status message; a success of the form's does not.
TEST(watch_rows, a_row_action_notes_its_message_for_the_row_it_came_from)
{
    test_support::TempDir dir;
    auto cfg = dir / "cfg.json";
    // Truncated JSON makes both row actions fail at parse time.
    test_support::write_file(cfg, "{\"watches\": [");
    const runtime::WatchRow row { "w", "https://www.barotem.com/l?sell=sell", "", std::nullopt };
    App app;
    delete_watch_row(app.context(), row, cfg.string());
    EXPECT_TRUE(app.fields.status_message.starts_with("설정 파싱 실패: "))
        << app.fields.status_message;
    ASSERT_TRUE(app.fields.row_note);
    // The note is keyed by the row's ID and URL joined with a newline, which is how it finds its
    // row.
    EXPECT_EQ(app.fields.row_note->row, "w\nhttps://www.barotem.com/l?sell=sell");
    EXPECT_EQ(app.fields.row_note->text, app.fields.status_message);
    // A failed delete leaves the file as it was and raises no flag.
    EXPECT_EQ(test_support::read_file(cfg), "{\"watches\": [");
    EXPECT_FALSE(app.flags.config_changed);

    edit_watch_row(app.context(), row, cfg.string());
    // The edit reports its own failure text, and the note follows it.
    EXPECT_EQ(app.fields.status_message, "감시를 불러오지 못했습니다.");
    EXPECT_EQ(app.fields.row_note->text, "감시를 불러오지 못했습니다.");

    test_support::write_file(cfg, R"({"watches": [{"id": "w", "url": "x"}]})");
    delete_watch_row(app.context(), row, cfg.string());
    // With a readable file the delete succeeds, and its success message becomes the row's note
    // too.
    EXPECT_EQ(app.fields.row_note->text, "감시를 삭제했습니다.");
}

TEST(watch_rows, edit_loads_the_form_and_the_frame_then_loads_its_options_at_once)
{
    test_support::TempDir dir;
    auto cfg = dir / "cfg.json";
    test_support::write_file(cfg,
        R"({"watches":[{"id":"w","url":"https://www.barotem.com/l?sell=buy&opt1=7","direction":"low","criteria":{"min_price":5000,"max_price":1}}]})");
    App app;
    // The loader ignores the stop token and returns no groups. The choice checked at the end
    // therefore comes from the watch's URL, not from loaded options.
    app.callbacks.option_loader = [](const std::string&, std::stop_token) {
        return form_model::OptionGroupsOrError { std::vector<ListingOptionGroup> {} };
    };
    edit_watch_row(app.context(),
        { "w", "https://www.barotem.com/l?sell=buy&opt1=7", "", std::nullopt }, cfg.string());
    EXPECT_EQ(app.fields.editing_id, "w");
    // Editing opens the settings window and asks for a repaint, since the form is drawn there.
    EXPECT_TRUE(app.fields.settings_open);
    EXPECT_TRUE(app.repaint_requested);
    EXPECT_TRUE(app.form.buy_side);
    // With direction "low", the limit field shows min_price, 5000; max_price is not used.
    EXPECT_EQ(app.form.limit_price, "5000");
    EXPECT_EQ(app.fields.status_message, "설정 창의 폼에서 수정 후 '수정 저장'을 누르세요.");

    // Passing editing as true lets this frame step start the load at once, without waiting after a
    // URL edit.
    form::option_load_frame_steps(app.form, app.fields.option_rx, app.fields.editing_id.has_value(),
        app.now, app.callbacks.option_loader);
    EXPECT_TRUE(app.form.options_loading);
    EXPECT_EQ(app.form.options_url, "https://www.barotem.com/l?sell=buy&opt1=7");
    // The result arrives asynchronously, so it is polled through option_rx until loading ends or a
    // minute passes.
    EXPECT_TRUE(test_support::wait_until(
        [&] {
            form::receive_option_result(app.form, app.fields.option_rx);
            return !app.form.options_loading;
        },
        std::chrono::minutes(1), "the option load's result"));
    // The load keeps opt1's value from the edited URL as the chosen option.
    EXPECT_EQ(app.form.option_choices.at("opt1"), "7");
}

} // namespace quorvel::app::panels
