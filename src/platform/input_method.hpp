#pragma once
// The desktop's input method (how Korean is typed): a client of the IBus
// input-context protocol, which ibus-daemon speaks on its own bus and fcitx5
// speaks on the session bus (its IBus front end and the IBus portal).
//
// Keys go to the input method one at a time and synchronously: everything
// the input method answers for a key (committed text, the syllable being
// composed, a key it hands back) is collected before the call returns, so
// the caller can put the committed text before the key's own text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::platform {

/// One thing the input method said.
struct InputMethodEvent {
    enum class Kind : std::uint8_t {
        /// Finished text for the field (`text`).
        commit,
        /// The text being composed changed (`text`, empty when none).
        preedit,
        /// A key handed back to the application as if typed
        /// (`keysym`, `keycode` as X key code, `state` as X modifier mask).
        forward_key,
    };
    Kind kind = Kind::commit;
    std::string text;
    std::uint32_t keysym = 0;
    std::uint32_t keycode = 0;
    std::uint32_t state = 0;
};

/// One input context of the desktop's input method.
class InputMethod {
public:
    virtual ~InputMethod() = default;

    /// Gives a key press to the input method: `keysym` and `keycode` (the X
    /// key code) and the X modifier `state`. Returns whether the input method
    /// took the key (its events then say what became of it).
    virtual bool process_key(std::uint32_t keysym, std::uint32_t keycode, std::uint32_t state) = 0;
    /// The field that receives text gained or lost the keyboard.
    virtual void focus_in() = 0;
    virtual void focus_out() = 0;
    /// Ends the composition: the input method commits or drops the syllable
    /// being composed (which of the two is its own choice).
    virtual void reset() = 0;
    /// Where the text cursor is on the screen (root coordinates), so that the
    /// input method's own windows open beside it.
    virtual void set_cursor_location(int x, int y, int width, int height) = 0;
    /// What the input method said since the last call, in order.
    virtual std::vector<InputMethodEvent> take_events() = 0;
    /// Whether the input method has gone or stopped answering; then every
    /// call does nothing.
    virtual bool lost() const = 0;
};

/// Connects to the input method of the session on X display `display`
/// (such as ":0"): ibus-daemon's bus (IBUS_ADDRESS or the address file it
/// writes), else the IBus portal on the session bus. Null when none answers.
std::unique_ptr<InputMethod> connect_input_method(const std::string& display);

} // namespace quorvel::platform
