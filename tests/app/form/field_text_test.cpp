// Field text: the characters the toolkit's 16-bit text fields cannot hold
// go in as stand-ins and come out as themselves, through the text field in
// a real toolkit context and through SDL's real event queue.

#include "app/form/field_text.hpp"
#include "app/form/text_field.hpp"
#include "core/text.hpp"
#include "support/toolkit_context.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

namespace quorvel::app::form {

namespace {

// One toolkit context with a default font, drawing into a full-size window.
class Gui {
public:
    Gui()
    {
        ImGuiIO& io = toolkit_.io();
        io.SetClipboardTextFn
            = [](void* user, const char* text) { *static_cast<std::string*>(user) = text; };
        io.GetClipboardTextFn = [](void* user) { return static_cast<std::string*>(user)->c_str(); };
        io.ClipboardUserData = &clipboard;
    }

    void frame(const std::function<void()>& draw) { toolkit_.frame("fields", draw); }

    // Clicks into the field at the window's top left, then puts the cursor
    // at its end.
    void focus(const std::function<void()>& draw)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(20, 15);
        io.MouseDown[0] = true;
        frame(draw);
        io.MouseDown[0] = false;
        frame(draw);
        press(ImGuiKey_End, draw);
    }

    void press(ImGuiKey key, const std::function<void()>& draw, bool ctrl = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[key] = key;
        io.KeyCtrl = ctrl;
        io.KeysDown[key] = true;
        frame(draw);
        io.KeysDown[key] = false;
        io.KeyCtrl = false;
        frame(draw);
    }

    std::string clipboard;

private:
    test_support::ToolkitContext toolkit_ { ImVec2(600, 200) };
};

} // namespace

TEST(field_text, keeps_every_character_through_the_stand_ins)
{
    const std::string cases[] = {
        "",
        "집행검 +9, 아데나",
        "㈜Ⅲ✔漢字😀",
        "🔥🔥 𠀀𪚲 (Hanja beyond U+FFFF)",
        // Private-use characters of the text's own, a stand-in's value among them.
        "\uE000\uE001\uF8FF 😀 \uE000",
        // Ill-formed bytes stay as they are.
        std::string("a\xF0\x9F") + "b\xFF",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::string field = to_field_text(text);
        for (std::size_t i = 0; i < field.size();) {
            Utf8Char c = decode_utf8_char(field, i);
            EXPECT_FALSE(c.valid && c.code_point > 0xFFFF) << "a wide character left at " << i;
            i += c.length;
        }
        EXPECT_EQ(from_field_text(field), text);
        // The same character has the same stand-in in every text.
        EXPECT_EQ(to_field_text(text), field);
    }
    EXPECT_NE(to_field_text("😀"), to_field_text("🔥"));
    EXPECT_NE(to_field_text("\uE000"), "\uE000");
}

namespace {

// Types `text` as SDL delivers it: a text event through SDL's queue (where
// the shell's watch sees it), handed to the toolkit as its SDL back end does.
void type(const char* text)
{
    SDL_Event event {};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    SDL_Event got {};
    while (SDL_PollEvent(&got) == 1)
        if (got.type == SDL_TEXTINPUT)
            ImGui::GetIO().AddInputCharactersUTF8(got.text.text);
}

} // namespace

// The toolkit turns a character beyond U+FFFF into U+FFFD and drops
// private-use characters as they are typed: a name loaded with an emoji
// keeps it when the user types into the field, and characters typed or
// pasted (through the shell's translation) are saved as themselves, in the
// order typed.
TEST(text_field, saves_characters_beyond_the_toolkits_16_bits_unchanged)
{
    ASSERT_EQ(sizeof(ImWchar), 2u) << "the toolkit this test is about holds 16-bit characters";
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
    Gui gui;
    ImGuiIO& io = ImGui::GetIO();
    install_field_text_translation(io);
    // A second start of the shell does not translate twice.
    install_field_text_translation(io);
    std::string name = "아데나😀 감시";
    auto draw = [&] { text_field("##name", name, 400, "hint"); };
    gui.frame(draw);
    gui.focus(draw);
    type("!");
    gui.frame(draw);
    EXPECT_EQ(name, "아데나😀 감시!");

    // Typed in one frame: plain text, an emoji, more text, a private-use
    // character of the user's own.
    type("a");
    type("🔥b");
    type("c");
    type("\uE000");
    gui.frame(draw);
    EXPECT_EQ(name, "아데나😀 감시!a🔥bc\uE000");
    gui.frame(draw);
    EXPECT_EQ(name, "아데나😀 감시!a🔥bc\uE000");

    gui.clipboard = "㈜Ⅲ✔漢字😀";
    gui.press(ImGuiKey_V, draw, true);
    EXPECT_EQ(name, "아데나😀 감시!a🔥bc\uE000㈜Ⅲ✔漢字😀");

    // What the field copies out is the real text.
    gui.press(ImGuiKey_A, draw, true);
    gui.press(ImGuiKey_C, draw, true);
    EXPECT_EQ(gui.clipboard, name);

    // Typed while no field is active, an emoji goes as other typing does.
    io.MousePos = ImVec2(500, 150);
    io.MouseDown[0] = true;
    gui.frame(draw);
    io.MouseDown[0] = false;
    gui.frame(draw);
    type("😀");
    gui.frame(draw);
    gui.focus(draw);
    gui.frame(draw);
    EXPECT_EQ(name, "아데나😀 감시!a🔥bc\uE000㈜Ⅲ✔漢字😀");
    SDL_Quit();
}

} // namespace quorvel::app::form
