#pragma once
// The desktop's real Korean input methods for window tests, started inside
// the test's private session (its own X display and session bus): ibus-daemon
// with ibus-hangul, or fcitx5 with fcitx5-hangul, each set to start new
// fields in Hangul mode on the 2-set layout. The configuration lives under
// the test's XDG_CONFIG_HOME, which must be set before the start.

#include "platform/processes.hpp"

#include <optional>
#include <string>

namespace quorvel {

namespace test_support {

enum class HangulInputMethod {
    ibus,
    /// ibus-hangul with its hand-back of keys (event forwarding) off: keys
    /// it does not take come back as not taken, after the commit.
    ibus_without_forwarding,
    fcitx5,
    /// fcitx5 reached through the IBus portal on the session bus (no bus
    /// address file).
    fcitx5_portal,
};

std::string to_string(HangulInputMethod method);

/// Runs the input method until the object goes; the constructor returns once
/// it answers clients (its bus address file written and, for ibus, the
/// Hangul engine selected). `ready()` tells whether that succeeded.
class HangulInputMethodDaemon {
public:
    explicit HangulInputMethodDaemon(HangulInputMethod method);
    ~HangulInputMethodDaemon();
    HangulInputMethodDaemon(const HangulInputMethodDaemon&) = delete;
    HangulInputMethodDaemon& operator=(const HangulInputMethodDaemon&) = delete;

    bool ready() const { return ready_; }
    /// Stops the input method's process (SIGSTOP): it keeps its bus open
    /// and answers nothing, as a hung one.
    void freeze();

private:
    std::optional<platform::ChildProcess> daemon_;
    bool ready_ = false;
};

} // namespace test_support

} // namespace quorvel
