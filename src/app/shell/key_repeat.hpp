#pragma once
// Held keys repeat as the desktop repeats them. The toolkit repeats a held
// key by its own clock (after 0.275 s), sooner than desktops do (Xorg's
// default is 660 ms, GNOME's 500 ms): a Ctrl+V held a third of a second
// pasted twice, where every other program of the desktop pastes once. So
// the toolkit's own repeat is off, and each repeat the window system sends
// (a key press event marked as a repeat) is shown to the toolkit as a new
// press of the key.
//
// Used on the window's thread; the event watch may run on the thread that
// pushes an event, so what it records is locked.

#include <imgui.h>

#include <vector>

namespace quorvel::app::shell {

/// Turns the toolkit's own key repeat off and watches SDL's key events for
/// the window system's repeats. After the toolkit's SDL back end is set up;
/// SDL_Quit ends the watch.
void install_system_key_repeat(ImGuiIO& io);

/// Marks each key the window system repeated since the last call as newly
/// pressed, for the toolkit frame about to begin (between the back end's
/// new frame and the toolkit's).
void apply_system_key_repeats(ImGuiIO& io);

/// What `apply_system_key_repeats` does with the keys `repeated` (indexes
/// of `io.KeysDown`): a key still down starts its press again.
void restart_key_presses(ImGuiIO& io, const std::vector<int>& repeated);

} // namespace quorvel::app::shell
