#include "app/shell/text_input_router.hpp"

#include "app/form/field_text.hpp"
#include "app/form/korean_input.hpp"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <imgui.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace quorvel::app::shell {

namespace {

constexpr std::uint32_t kControlOrAlt = ControlMask | Mod1Mask;

// The text a key with `keysym` types, "" for keys that type none (control
// characters, and shortcuts with Ctrl or Alt).
std::string key_text(std::uint32_t keysym, std::uint32_t state)
{
    if ((state & kControlOrAlt) != 0)
        return {};
    std::uint32_t code = xkb_keysym_to_utf32(keysym);
    if (code < 0x20 || code == 0x7f)
        return {};
    char text[8] = {};
    if (xkb_keysym_to_utf8(keysym, text, sizeof text) <= 0)
        return {};
    return text;
}

// Ctrl, Alt and the like: keys that make the next keys shortcuts.
bool is_shortcut_modifier(std::uint32_t keysym)
{
    return (keysym >= XK_Control_L && keysym <= XK_Control_R)
        || (keysym >= XK_Meta_L && keysym <= XK_Hyper_R);
}

bool is_x11(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

} // namespace

TextInputRouter::TextInputRouter(SDL_Window* window)
    : window_(window)
{
    const char* display = std::getenv("DISPLAY");
    if (is_x11(window) && display != nullptr)
        im_ = platform::connect_input_method(display);
    // Text input runs only while a field is edited (end_frame). With the
    // input method's own client, SDL's text events stay off for good: the
    // text comes from the keys and the input method, in their order.
    SDL_StopTextInput();
    own_text_ = im_ != nullptr;
    if (own_text_)
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void TextInputRouter::begin_frame()
{
    key_taken_ = false;
    commit_alone_ = false;
    if (im_)
        take_events();
}

bool TextInputRouter::next_event(SDL_Event& event, int timeout_ms)
{
    if (!held_.empty()) {
        current_ = held_.front();
        held_.pop_front();
        event = current_.event;
        if (event.type == SDL_SYSWMEVENT)
            event.syswm.msg = &current_.message;
        return true;
    }
    if (timeout_ms < 0)
        return SDL_WaitEvent(&event) == 1;
    if (timeout_ms == 0)
        return SDL_PollEvent(&event) == 1;
    return SDL_WaitEventTimeout(&event, timeout_ms) == 1;
}

void TextInputRouter::hold(const SDL_Event& event)
{
    Held held {};
    held.event = event;
    if (event.type == SDL_SYSWMEVENT && event.syswm.msg != nullptr)
        held.message = *event.syswm.msg;
    held_.push_back(held);
}

void TextInputRouter::give_up_input_method()
{
    // SDL's own client may be waiting on the same input method: the keys
    // keep typing their own text, as without one. The syllable that was
    // being composed goes into the field as it was shown.
    if (!form::composition().empty())
        form::add_typed_text(form::composition());
    form::set_composition({});
    lost_im_ = std::move(im_);
}

bool TextInputRouter::take_events(
    std::uint32_t keycode, bool* forwarded, std::uint32_t* keysym, std::uint32_t* state)
{
    bool committed = false;
    for (platform::InputMethodEvent& said : im_->take_events()) {
        switch (said.kind) {
        case platform::InputMethodEvent::Kind::commit:
            form::add_typed_text(said.text);
            committed = true;
            break;
        case platform::InputMethodEvent::Kind::preedit:
            form::set_composition(std::move(said.text));
            break;
        case platform::InputMethodEvent::Kind::forward_key:
            // The key handed back is the key being processed: it goes on to
            // the field as if the input method had not taken it. (The input
            // methods hand back no other key.)
            if (forwarded != nullptr && said.keycode == keycode) {
                *forwarded = true;
                *keysym = said.keysym;
                *state = said.state;
            }
            break;
        }
    }
    return committed;
}

void TextInputRouter::end_composition()
{
    if (!im_ || form::composition().empty())
        return;
    std::string composing = form::composition();
    im_->reset();
    // Some input methods commit the syllable on a reset, others drop it;
    // either way the field gets it, once.
    if (!take_events())
        form::add_typed_text(composing);
    form::set_composition({});
    if (im_->lost())
        give_up_input_method();
}

TextInputRouter::Route TextInputRouter::route(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_SYSWMEVENT: {
        const SDL_SysWMmsg* message = event.syswm.msg;
        if (!own_text_ || !text_active_ || message == nullptr || message->subsystem != SDL_SYSWM_X11
            || message->msg.x11.event.type != KeyPress)
            return Route::drop;
        if (key_taken_)
            return Route::later;
        XKeyEvent key = message->msg.x11.event.xkey;
        KeySym symbol = NoSymbol;
        char ignored[32];
        XLookupString(&key, ignored, sizeof ignored, &symbol, nullptr);
        std::uint32_t keysym = std::uint32_t(symbol);
        std::uint32_t state = key.state;
        bool taken = false;
        bool forwarded = false;
        bool committed = false;
        if (im_) {
            taken = im_->process_key(keysym, key.keycode, state);
            committed = take_events(key.keycode, &forwarded, &keysym, &state);
            if (im_->lost()) {
                give_up_input_method();
                taken = false;
            }
        }
        if (committed && ((key.state & kControlOrAlt) != 0 || is_shortcut_modifier(keysym))) {
            // The toolkit drops typed text while Ctrl or Alt is held: the
            // syllable a shortcut finished goes in by itself, and the
            // shortcut acts in the next frame.
            ImGuiIO& io = ImGui::GetIO();
            io.KeyCtrl = false;
            io.KeyAlt = false;
            commit_alone_ = true;
            key_taken_ = true;
        }
        if (taken && !forwarded) {
            pending_ = Pending::drop;
        } else {
            pending_ = Pending::pass;
            std::string text = key_text(keysym, state);
            if (!text.empty())
                form::add_typed_text(text);
        }
        return Route::drop;
    }
    case SDL_KEYDOWN: {
        if (commit_alone_)
            return Route::later;
        Pending pending = std::exchange(pending_, Pending::none);
        if (pending == Pending::drop)
            return Route::drop;
        if (pending == Pending::none && key_taken_)
            return Route::later;
        key_taken_ = true;
        return Route::pass;
    }
    case SDL_KEYUP:
        // A modifier released after a key press of the frame would be
        // released before the toolkit looks at that key, and a key pressed
        // again after its release would look held.
        if (key_taken_)
            return Route::later;
        key_taken_ = true;
        return Route::pass;
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
        return own_text_ ? Route::drop : Route::pass;
    case SDL_MOUSEBUTTONDOWN:
        // A click may move the focus to another field or act on the form:
        // the syllable being composed goes to its field first, in a frame
        // of its own.
        if (im_ && !form::composition().empty()) {
            end_composition();
            return Route::later;
        }
        return Route::pass;
    case SDL_WINDOWEVENT:
        if (im_ && text_active_) {
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                end_composition();
                if (im_)
                    im_->focus_out();
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                im_->focus_in();
            }
        }
        return Route::pass;
    default:
        return Route::pass;
    }
}

void TextInputRouter::end_frame()
{
    bool want = ImGui::GetIO().WantTextInput;
    if (want != text_active_) {
        text_active_ = want;
        if (im_) {
            if (want) {
                im_->focus_in();
            } else {
                end_composition();
                if (im_)
                    im_->focus_out();
                cursor_sent_.reset();
            }
        } else if (own_text_) {
            // The keys type their own text.
        } else if (want) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    }
    if (!im_ || !text_active_)
        return;
    auto rect = form::text_cursor_rect();
    if (!rect)
        return;
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    std::array<int, 4> where { x + rect->x, y + rect->y, 1, rect->height };
    if (cursor_sent_ != where) {
        im_->set_cursor_location(where[0], where[1], where[2], where[3]);
        cursor_sent_ = where;
    }
}

} // namespace quorvel::app::shell
