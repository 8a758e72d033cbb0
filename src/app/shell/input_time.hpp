#pragma once
// The time a frame's input is taken to have lasted. The toolkit repeats a
// held key (Backspace, Ctrl+V) once the key has been down longer than its
// repeat delay, counting each frame's time step. Baking the font atlas is
// not time the user held a key: a frame run again for its atlas is the same
// moment of input run once more, and an atlas baked before a frame does not
// lengthen the keys held across it.

namespace quorvel::app::shell {

/// The smallest time step the toolkit accepts (it must be above zero).
inline constexpr float kReplayTimeStep = 1.0e-5f;

/// The time step to give the toolkit for a frame: `measured` seconds since
/// the last frame began, less `atlas_seconds` spent baking the atlas since;
/// a run again of the same frame (`run_again`) lasts `kReplayTimeStep`.
float input_time_step(float measured, float atlas_seconds, bool run_again);

} // namespace quorvel::app::shell
