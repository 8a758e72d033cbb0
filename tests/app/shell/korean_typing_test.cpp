// Korean typing into the real window's form fields through the desktop's real
// input methods (ibus-hangul and fcitx5-hangul), under a private X server:
// keys are sent as a keyboard sends them (xdotool key on the 2-set layout),
// in Hangul mode, and each field must end with the text a GTK entry shows for
// the same keys.

#include "app/form/korean_input.hpp"
#include "app/shell/run_desktop_app.hpp"
#include "app/ui/widget_probe.hpp"
#include "fake_services.hpp"
#include "support/expect_error.hpp"
#include "support/input_methods.hpp"
#include "support/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "window_script.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel::app::shell {

using test_app::Fakes;
using test_support::HangulInputMethod;
using test_support::shell;
namespace fs = std::filesystem;

namespace {

// The text of the field being edited, as the toolkit holds it; nullopt when
// the field labelled `id` (such as "##name") is not the one being edited: the
// text cursor of the field being edited lies inside the field.
std::optional<std::string> edited_text(const char* id)
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiInputTextState& state = g.InputTextState;
    if (g.ActiveId == 0 || state.ID != g.ActiveId)
        return std::nullopt;
    auto rect = ui::probe_find(id);
    ImVec2 cursor(g.PlatformImePos.x + 1.0f, g.PlatformImePos.y + 1.0f);
    if (!rect || cursor.x < rect->x0 || cursor.x > rect->x1 || cursor.y < rect->y0
        || cursor.y > rect->y1)
        return std::nullopt;
    std::string text(std::size_t(state.CurLenW) * 3 + 1, '\0');
    int length = ImTextStrToUtf8(
        text.data(), int(text.size()), state.TextW.Data, state.TextW.Data + state.CurLenW);
    text.resize(std::size_t(length));
    return text;
}

// Waits until the field `id` is edited and holds `text`; a failure reports
// what it held last.
Script::Step field_holds(const char* id, std::string text)
{
    auto seen = std::make_shared<std::string>();
    auto frames = std::make_shared<int>(0);
    return [id, text, seen, frames](SDL_Window*) {
        auto now = edited_text(id);
        *seen = now.value_or("(not being edited)");
        if (now == text)
            return true;
        if (++*frames > 300) {
            ADD_FAILURE() << id << " holds \"" << *seen << "\", expected \"" << text << "\"";
            return true;
        }
        return false;
    };
}

class KoreanTyping : public ::testing::TestWithParam<HangulInputMethod> {
protected:
    test_support::TempDir home;
    test_support::ScopedEnv home_env { "HOME", home.path().string() };
    test_support::ScopedEnv config_env { "XDG_CONFIG_HOME", (home / "config").string() };
    test_support::ScopedEnv no_address { "IBUS_ADDRESS", nullptr };
    std::unique_ptr<test_support::HangulInputMethodDaemon> im;

    void SetUp() override
    {
        fs::create_directories(home / "config");
        im = std::make_unique<test_support::HangulInputMethodDaemon>(GetParam());
        ASSERT_TRUE(im->ready());
    }

    // Runs the window with the settings section open and `script` after
    // it, then quits through the tray.
    // With `text_size` the loop reports that text size; with `config` it
    // reports that configuration file, so the form can add watches to it.
    void run(Script& script, std::shared_ptr<std::atomic<int>> text_size = nullptr,
        std::string config = {})
    {
        Fakes fakes;
        AppServices services = fakes.services();
        if (text_size || !config.empty()) {
            auto calls = fakes.calls;
            services.watch_thread_body
                = [calls, text_size, config](
                      runtime::SharedStatusHandle status, runtime::ControlFlagsHandle flags) {
                      while (!flags->quit.load()) {
                          (void)status->with_locked([&](runtime::SharedStatus& s) {
                              if (text_size)
                                  s.font_size = records::FontSize(text_size->load());
                              s.config_path_text = config;
                          });
                          std::this_thread::sleep_for(std::chrono::milliseconds(20));
                      }
                      calls->loop_saw_quit = true;
                  };
        }
        Script full;
        full.keep_awake().frame_budget(4000);
        // Tall enough for the whole form and its buttons.
        full.then([](SDL_Window* window) {
                SDL_SetWindowSize(window, 540, 960);
                return true;
            })
            .then([](SDL_Window* window) {
                int h = 0;
                SDL_GetWindowSize(window, nullptr, &h);
                return h == 960;
            })
            .then([](SDL_Window* window) {
                SDL_RaiseWindow(window);
                SDL_SetWindowInputFocus(window);
                return (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
            })
            .pointer_click("설정")
            .then([](SDL_Window*) { return ui::probe_find("##name").has_value(); })
            .pointer_click("##name");
        // Hangul mode: the input method's switch key until ㅇ is composed.
        const std::string toggle = GetParam() == HangulInputMethod::fcitx5
                || GetParam() == HangulInputMethod::fcitx5_portal
            ? "ctrl+space"
            : "shift+space";
        auto tries = std::make_shared<int>(0);
        auto waited = std::make_shared<int>(0);
        full.keys("d").then([toggle, tries, waited](SDL_Window*) {
            if (form::composition() == "ㅇ") {
                shell("xdotool key BackSpace");
                return true;
            }
            if (++*waited < 30)
                return false;
            *waited = 0;
            if (++*tries > 3) {
                ADD_FAILURE() << "the input method never went into Hangul mode";
                return true;
            }
            shell("xdotool key --delay 40 ctrl+a Delete " + toggle + " d");
            return false;
        });
        full.then([](SDL_Window*) { return form::composition().empty(); });
        // The script's steps after the opening ones.
        auto inner = std::make_shared<Script>(std::move(script));
        inner->frame_budget(4000);
        auto frame = inner->hooks().after_frame;
        full.then([inner, frame](SDL_Window* window) {
            frame(window, 0);
            return inner->finished();
        });
        full.then([tray = fakes.tray](SDL_Window*) {
            tray->menu_events.push_back("quit");
            return true;
        });
        auto ran = run_desktop_app(services, full.hooks());
        ASSERT_OK(ran);
        EXPECT_TRUE(full.finished()) << "script stopped at step " << full.step();
        EXPECT_TRUE(inner->finished()) << "inner script stopped at step " << inner->step();
    }
};

} // namespace

// Spaces, digits and punctuation typed right after a syllable come after
// it; Backspace deletes a letter of the syllable being composed, then
// finished characters; the keyword splitter gets what was typed.
TEST_P(KoreanTyping, spaces_digits_punctuation_and_backspace_land_where_typed)
{
    struct Case {
        const char* keys;
        const char* text;
    };
    const Case cases[] = {
        { "w l q g o d r j a comma space plus 9", "집행검, +9" },
        { "c h l w j r k space 1 0 d j r", "최저가 10억" },
        { "d k e p s k space 1 0", "아데나 10" },
        { "r k s BackSpace space BackSpace BackSpace 1", "1" },
        { "d k e p s k BackSpace BackSpace BackSpace period", "아." },
    };
    Script script;
    for (const Case& c : cases) {
        script.pointer_click("##name")
            .keys("End")
            .keys("ctrl+a Delete")
            .then(field_holds("##name", ""))
            .keys(c.keys)
            // The last syllable may still be composed: a click elsewhere
            // finishes it, and the field shows it when edited again.
            .pointer_click("##exclude_keywords")
            .pointer_click("##name")
            .then(field_holds("##name", c.text));
    }
    run(script);
}

// Enter, Tab and Ctrl shortcuts act after the syllable being composed has
// gone into the field: Tab moves on with it, Ctrl+A selects it, Ctrl+C and
// Ctrl+V copy and paste it.
TEST_P(KoreanTyping, enter_tab_and_shortcuts_act_after_the_composed_syllable)
{
    Script script;
    script.pointer_click("##name")
        .keys("d k e p s k Tab")
        .then(field_holds("##url", ""))
        .pointer_click("##name")
        .then(field_holds("##name", "아데나"))
        .keys("End r k ctrl+a ctrl+c End ctrl+v")
        .then(field_holds("##name", "아데나가아데나가"))
        .keys("r k Return")
        .then([](SDL_Window*) { return !edited_text("##name").has_value(); })
        .pointer_click("##name")
        .then(field_holds("##name", "아데나가아데나가가"));
    run(script);
}

// A syllable being composed goes into its own field when the user clicks
// another field or the add button, never into the field clicked.
TEST_P(KoreanTyping, a_composing_syllable_stays_in_its_field_when_the_focus_moves)
{
    Script script;
    script.pointer_click("##name")
        .keys("d k e p s k d k e p s k")
        .pointer_click("##exclude_keywords")
        .then(field_holds("##exclude_keywords", ""))
        .keys("1")
        .then(field_holds("##exclude_keywords", "1"))
        .pointer_click("##name")
        .then(field_holds("##name", "아데나아데나"))
        .keys("End r k")
        .pointer_click("감시 추가")
        .pointer_click("##name")
        .then(field_holds("##name", "아데나아데나가"));
    run(script);
}

// The add button saves the watch with the syllable still being composed in
// its name: the syllable goes into the field before the click acts.
TEST_P(KoreanTyping, the_add_button_saves_the_name_with_the_syllable_being_composed)
{
    const fs::path config = home / "cfg.json";
    test_support::write_file(config, "{}\n");
    auto saved = [config] {
        std::ifstream in(config);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Script script;
    script
        .then([](SDL_Window*) {
            // A list page of the marketplace's kind on this machine, pasted.
            SDL_SetClipboardText("http://127.0.0.1:9/product/lists?site=barotem.com");
            return true;
        })
        .pointer_click("##url")
        .keys("ctrl+v")
        .then(field_holds("##url", "http://127.0.0.1:9/product/lists?site=barotem.com"))
        .pointer_click("##name")
        .keys("d k e p s k")
        .then([](SDL_Window*) { return form::composition() == "나"; })
        .pointer_click("감시 추가")
        .then([saved, frames = std::make_shared<int>(0)](SDL_Window* window) {
            if (saved().find("\"watches\"") != std::string::npos)
                return true;
            if (++*frames < 300)
                return false;
            screenshot(window, "add_failed.png");
            ADD_FAILURE() << "no watch was added";
            return true;
        })
        .then([saved](SDL_Window*) {
            EXPECT_NE(saved().find("\"name\": \"아데나\""), std::string::npos) << saved();
            return true;
        });
    run(script, nullptr, config.string());
}

// An input method that stops answering is given up after one time limit:
// the syllable it was composing stays, and the keys type their own text.
TEST_P(KoreanTyping, a_hung_input_method_is_given_up_and_the_keys_type_on)
{
    Script script;
    script.pointer_click("##name")
        .keys("d k")
        .then([](SDL_Window*) { return form::composition() == "아"; })
        .then([this](SDL_Window*) {
            im->freeze();
            return true;
        })
        .keys("1 2 space 3")
        .then(field_holds("##name", "아12 3"))
        .pointer_click("##exclude_keywords")
        .keys("4")
        .then(field_holds("##exclude_keywords", "4"));
    run(script);
}

// The syllable being composed is drawn in the field at the cursor, at the
// smallest and the largest text size.
TEST_P(KoreanTyping, the_composing_syllable_is_drawn_at_the_cursor)
{
    auto text_size = std::make_shared<std::atomic<int>>(int(records::FontSize::Small));
    const std::string im = test_support::to_string(GetParam());
    // A few frames and a moment for the loop's status to reach the window.
    auto settle = [] {
        auto since = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
        return [since](SDL_Window*) {
            auto now = std::chrono::steady_clock::now();
            if (!*since)
                *since = now;
            return now - **since > std::chrono::milliseconds(300);
        };
    };
    Script script;
    script.pointer_click("##name")
        .keys("d k e p s")
        .then([](SDL_Window*) { return form::composition() == "덴"; })
        .then(settle())
        .then([im](SDL_Window* window) {
            screenshot(window, "composing_" + im + "_small.png");
            return true;
        })
        .then([text_size](SDL_Window*) {
            text_size->store(int(records::FontSize::XLarge));
            return true;
        })
        .then(settle())
        .then([im](SDL_Window* window) {
            screenshot(window, "composing_" + im + "_xlarge.png");
            return true;
        })
        .pointer_click("##exclude_keywords")
        .then(field_holds("##exclude_keywords", ""))
        .pointer_click("##name")
        .then(field_holds("##name", "아덴"));
    run(script, text_size);
}

INSTANTIATE_TEST_SUITE_P(HangulInputMethods, KoreanTyping,
    ::testing::Values(HangulInputMethod::ibus, HangulInputMethod::ibus_without_forwarding,
        HangulInputMethod::fcitx5, HangulInputMethod::fcitx5_portal),
    [](const auto& info) { return test_support::to_string(info.param); });

} // namespace quorvel::app::shell
