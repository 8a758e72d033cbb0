#pragma once
// The window shell: opens the native window (SDL2 with OpenGL 3), runs the
// event loop with the toolkit's frame order, paces frames by what the
// application asks for, and keeps the window's state between runs.

#include "core/result.hpp"
#include "integration/brand_icon.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct SDL_Window;

namespace quorvel::app::shell {

struct WindowOptions {
    std::string title;
    int width = 0;
    int height = 0;
    std::optional<std::pair<int, int>> min_size;
    bool resizable = true;
    std::optional<integration::IconRgba> icon;
    bool vsync = true;
    /// Ends the run as SDL_QUIT does once it reads true (a stop signal:
    /// a closed terminal, Ctrl-C, SIGTERM). While it is set, no wait for
    /// the next frame lasts longer than kStopPollMs.
    const std::atomic<bool>* stop_request = nullptr;
};

/// How often a window with a stop request looks at it while idle.
inline constexpr int kStopPollMs = 250;

/// What the shell tells the application about one frame.
struct FrameInput {
    /// A pointer button is held down.
    bool pointer_button_down = false;
    /// The frame's input holds an event other than a pointer movement or the
    /// pointer leaving the window.
    bool non_motion_event = false;
    bool focused = false;
    /// The window's inner size, when known.
    std::optional<std::pair<int, int>> inner_size;
    /// A close of the window was requested in this frame (title bar, close
    /// shortcut, or the application's own close command).
    bool close_requested = false;
};

/// What the application asks of the shell in one frame.
struct WindowCommands {
    bool close = false;
    bool cancel_close = false;
    std::optional<bool> visible;
    bool minimise = false;
    bool focus = false;
    std::optional<std::pair<int, int>> inner_size;
    std::optional<std::pair<int, int>> outer_position;
    /// Milliseconds until the next frame; nullopt: only when input comes.
    std::optional<int> repaint_after_ms;

    void request_repaint(int after_ms)
    {
        if (!repaint_after_ms || after_ms < *repaint_after_ms)
            repaint_after_ms = after_ms;
    }
};

struct Frame {
    FrameInput input;
    WindowCommands commands;
};

/// An application run by the shell: its per-frame operation.
class ShellApp {
public:
    virtual ~ShellApp() = default;
    virtual void update(Frame& frame) = 0;
};

/// Called once inside the running window, with the toolkit ready (fonts and
/// style may be installed), before the first frame.
using AppCreator = std::function<std::unique_ptr<ShellApp>()>;

/// Test hooks around the loop; production passes none.
struct ShellHooks {
    /// After every frame, with the window and the frame's number from 0.
    std::function<void(SDL_Window*, int)> after_frame;
    /// Right after each buffer swap, with the toolkit's draw data of the
    /// frame now on screen (frames that show nothing new are not swapped).
    std::function<void(SDL_Window*)> after_present;
};

/// Runs `creator`'s application in a new window until the window closes for
/// good (a close that the application does not cancel, or SDL_QUIT). The
/// state file is named after `app_name`. Errors carry the toolkit's message.
[[nodiscard]] Result<void> run_window(std::string_view app_name, const WindowOptions& options,
    const AppCreator& creator, const ShellHooks& hooks = {});

} // namespace quorvel::app::shell
