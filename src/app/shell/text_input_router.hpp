#pragma once
// The keyboard's way into the window's text fields, between SDL's events and
// the toolkit. With the desktop's input method (ibus, fcitx5) every key press
// made while a field is edited goes to the input method first, and what it
// answers reaches the field in the order a GTK entry shows it: the finished
// syllable before the key that finished it, the keys it hands back as typed
// keys, the syllable being composed drawn at the cursor and committed before
// a click can move the focus elsewhere.

#include "platform/input_method.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace quorvel::app::shell {

class TextInputRouter {
public:
    /// Connects to the input method of the window's X display, if any.
    explicit TextInputRouter(SDL_Window* window);

    enum class Route { pass, drop, later };

    /// Starts the events of a frame; takes what the input method said
    /// meanwhile (a commit at focus loss, say).
    void begin_frame();
    /// The next event of the frame: one held back from the last frame, else
    /// SDL's next one (waiting at most `timeout_ms`, -1 for ever, for the
    /// first of the frame). False when there is none.
    bool next_event(SDL_Event& event, int timeout_ms);
    /// Whether events are held back for the next frame.
    bool holding() const { return !held_.empty(); }
    /// What to do with an event: hand it to the toolkit, drop it, or hold it
    /// (and everything after it) for the next frame. The toolkit sees a key
    /// as pressed only in frames that end with it down, reads the modifiers
    /// as they are at the frame's end, drops typed text while Ctrl is held
    /// and applies a frame's typed text before its keys: so a frame takes one
    /// key press or release and no key event after it, and a syllable that a
    /// shortcut finished goes in a frame before the shortcut.
    Route route(const SDL_Event& event);
    /// Holds `event` for the next frame.
    void hold(const SDL_Event& event);
    /// After the toolkit's frame: text input follows whether a field is
    /// being edited, and the input method's windows follow the cursor.
    void end_frame();

private:
    void end_composition();
    void give_up_input_method();
    // Hands what the input method said to the toolkit and the field; for
    // a key hand-back of `keycode` notes its key and modifiers. Returns
    // whether text was committed.
    bool take_events(std::uint32_t keycode = 0, bool* forwarded = nullptr,
        std::uint32_t* keysym = nullptr, std::uint32_t* state = nullptr);

    struct Held {
        SDL_Event event;
        SDL_SysWMmsg message;
    };

    SDL_Window* window_;
    std::unique_ptr<platform::InputMethod> im_;
    // Kept until the window goes, so that nothing waits on it meanwhile.
    std::unique_ptr<platform::InputMethod> lost_im_;
    // The keys' text comes from the X key events (SDL's text events stay
    // off): set when an input method was found, and kept if it is lost.
    bool own_text_ = false;
    bool text_active_ = false;
    bool key_taken_ = false;
    bool commit_alone_ = false;
    enum class Pending { none, pass, drop };
    Pending pending_ = Pending::none;
    std::deque<Held> held_;
    Held current_ {};
    std::optional<std::array<int, 4>> cursor_sent_;
};

} // namespace quorvel::app::shell
