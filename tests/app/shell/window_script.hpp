#pragma once
// What every window test shares: a frame-by-frame script run through the
// shell's hooks, X input and pictures of the real window under the private
// X server, and the checks of what the window's widget record holds.

#include "app/shell/window_shell.hpp"
#include "app/ui/widget_probe.hpp"
#include "runtime/shared_status.hpp"
#include "support/process.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel::app::shell {

using test_support::shell;
namespace fs = std::filesystem;

// The X window id of an SDL window of this process, found by its title.
inline std::string x_window_id(SDL_Window* window)
{
    std::istringstream ids(shell("xdotool search --pid " + std::to_string(getpid()) + " --name '^"
        + std::string(SDL_GetWindowTitle(window)) + "$' 2>/dev/null"));
    std::string id;
    ids >> id;
    return id;
}

// A picture of the window's own content, kept with the test artefacts; its
// path.
inline fs::path screenshot(SDL_Window* window, const std::string& name)
{
    fs::create_directories(QUORVEL_ARTEFACTS);
    fs::path png = fs::path(QUORVEL_ARTEFACTS) / name;
    shell("import -window " + x_window_id(window) + " '" + png.string() + "' 2>/dev/null");
    return png;
}

// A frame-by-frame script: each step runs in the frames after its
// predecessor finished until it reports done. A script that does not finish
// within its frame budget ends the run with SDL_QUIT and fails the test, so
// a test never hangs.
class Script {
public:
    using Step = std::function<bool(SDL_Window*)>;

    Script& then(Step step)
    {
        steps_.push_back(std::move(step));
        return *this;
    }

    /// Waits until `title` is shown (or, with `shown` false, not shown).
    Script& await_window(std::string title, bool shown = true)
    {
        return then([title, shown](SDL_Window*) { return ui::probe_window_shown(title) == shown; });
    }

    /// Clicks the widget labelled `label`: the pointer moves onto it, then
    /// the left button is pressed; the release follows from the real pointer.
    Script& click(std::string label)
    {
        then([label](SDL_Window* window) {
            auto rect = ui::probe_find(label);
            if (!rect)
                return false;
            SDL_WarpMouseInWindow(window, int(rect->centre_x()), int(rect->centre_y()));
            return true;
        });
        then([](SDL_Window*) { return true; });
        then([](SDL_Window* window) {
            SDL_Event event {};
            event.type = SDL_MOUSEBUTTONDOWN;
            event.button.windowID = SDL_GetWindowID(window);
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = SDL_PRESSED;
            event.button.clicks = 1;
            SDL_PushEvent(&event);
            return true;
        });
        return then([](SDL_Window*) { return true; });
    }

    /// Clicks the widget labelled `label` with the real pointer, through the
    /// X server's test extension as a mouse clicks.
    Script& pointer_click(std::string label)
    {
        return then([label](SDL_Window* window) {
            auto rect = ui::probe_find(label);
            if (!rect)
                return false;
            shell("xdotool mousemove --window " + x_window_id(window) + " "
                + std::to_string(int(rect->centre_x())) + " "
                + std::to_string(int(rect->centre_y())) + " click 1");
            return true;
        });
    }

    /// Presses `keys` (xdotool key names) one after the other, as a keyboard
    /// sends them.
    Script& keys(std::string keys)
    {
        return then([keys](SDL_Window*) {
            shell("xdotool key --delay 40 " + keys);
            return true;
        });
    }

    /// Runs `count` frames.
    Script& frames(int count)
    {
        auto left = std::make_shared<int>(count);
        return then([left, count](SDL_Window*) {
            if (--*left > 0)
                return false;
            *left = count;
            return true;
        });
    }

    /// Ends the run as a user quits: the close request, then "완전 종료" in
    /// the close dialog.
    Script& quit_through_close_dialog()
    {
        return request_close().await_window("창 닫기").click("완전 종료");
    }

    /// Sends the window manager's close request for the window.
    Script& request_close()
    {
        return then([](SDL_Window* window) {
            SDL_Event event {};
            event.type = SDL_WINDOWEVENT;
            event.window.event = SDL_WINDOWEVENT_CLOSE;
            event.window.windowID = SDL_GetWindowID(window);
            SDL_PushEvent(&event);
            return true;
        });
    }

    ShellHooks hooks()
    {
        return { [this](SDL_Window* window, int) {
            if (at_ < steps_.size() && steps_[at_](window))
                ++at_;
            if (keep_awake_ && !finished()) {
                SDL_Event wake {};
                wake.type = SDL_USEREVENT;
                SDL_PushEvent(&wake);
            }
            if (++frames_ > frame_budget_ && !gave_up_) {
                gave_up_ = true;
                SDL_Event quit {};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        } };
    }

    /// How many frames the script may take before it gives up (1000
    /// unless set).
    Script& frame_budget(int frames)
    {
        frame_budget_ = frames;
        return *this;
    }

    /// For windows that draw only on input: a wake-up event after every
    /// frame keeps the script's frames coming.
    Script& keep_awake()
    {
        keep_awake_ = true;
        return *this;
    }

    bool finished() const { return at_ == steps_.size(); }
    std::size_t step() const { return at_; }

private:
    int frame_budget_ = 1000;
    std::vector<Step> steps_;
    std::size_t at_ = 0;
    int frames_ = 0;
    bool gave_up_ = false;
    bool keep_awake_ = false;
};

// One turn of the mouse wheel over the window's centre (down for a
// negative `clicks`).
inline Script::Step wheel(int clicks)
{
    return [clicks](SDL_Window* window) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_WarpMouseInWindow(window, w / 2, h / 2);
        SDL_Event event {};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = SDL_GetWindowID(window);
        event.wheel.y = clicks;
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&event);
        return true;
    };
}

/// Waits until the window's inner area is `width` × `height`.
inline Script::Step sized(int width, int height)
{
    return [width, height](SDL_Window* window) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return w == width && h == height;
    };
}

/// Sets the window's inner size.
inline Script::Step resize(int width, int height)
{
    return [width, height](SDL_Window* window) {
        SDL_SetWindowSize(window, width, height);
        return true;
    };
}

/// Types `text` into the focused field as SDL hands over typed text.
inline Script::Step type_text(std::string text)
{
    return [text](SDL_Window* window) {
        for (std::size_t at = 0; at < text.size();) {
            // Whole characters per event, as SDL splits them.
            std::size_t end = std::min(text.size(), at + 16);
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
            SDL_Event event {};
            event.type = SDL_TEXTINPUT;
            event.text.windowID = SDL_GetWindowID(window);
            text.copy(event.text.text, end - at, at);
            SDL_PushEvent(&event);
            at = end;
        }
        return true;
    };
}

/// Whether the probe recorded a fit under `label` in the last frame.
inline bool probe_fit_shown(std::string_view label)
{
    for (const ui::ProbeFit& fit : ui::probe_fits())
        if (fit.label == label)
            return true;
    return false;
}

/// The fits recorded under `label` whose text is wider than its room.
inline std::string overflowing(std::string_view label)
{
    std::string out;
    for (const ui::ProbeFit& fit : ui::probe_fits())
        if (fit.label == label && fit.text_width > fit.room + 0.5f)
            out += fit.label + ": " + std::to_string(fit.text_width) + " > "
                + std::to_string(fit.room) + "\n";
    return out;
}

// The widgets of the last frame whose text is wider than the room their
// frame leaves it, as "label: text > room" lines.
inline std::string overflowing_widgets()
{
    std::string out;
    for (const ui::ProbeFit& fit : ui::probe_fits())
        if (fit.text_width > fit.room + 0.5f)
            out += fit.label + ": " + std::to_string(fit.text_width) + " > "
                + std::to_string(fit.room) + "\n";
    return out;
}

/// The fake loop's wait: until the window asks the loop to quit.
inline void wait_for_quit(const runtime::ControlFlagsHandle& flags)
{
    while (!flags->quit.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A price alert row as the loop reports one (12:00:01, 최저가, 1,234원 for
// 10만) with `title`.
inline runtime::AlertRow price_alert_row(std::string title)
{
    runtime::AlertRow row;
    row.time_text = "12:00:01";
    row.kind_label = "최저가";
    row.is_price_alert = true;
    row.price_text = "1,234원";
    row.quantity_text = "10만";
    row.title = std::move(title);
    return row;
}

} // namespace quorvel::app::shell
