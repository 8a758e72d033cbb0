#pragma once
// What the window tests share: the real windows under a private X server,
// driven frame by frame by a script through the toolkit's real input (the
// pointer is moved onto a widget found by its label, then pressed), with the
// tray and the other collaborators replaced by recording fakes; pictures of
// the window kept with the test artefacts.

#include "app/shell/run_desktop_app.hpp"
#include "app/ui/font_book.hpp"
#include "app/ui/korean_font.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/widget_probe.hpp"
#include "build_config.hpp"
#include "fake_services.hpp"
#include "support/browser_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "window_script.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel::app::shell {

using test_app::Fakes;
using test_support::shell;
namespace fs = std::filesystem;

// Every test gets its own roaming folder, so the window state of one run
// never reaches another.
class Window : public ::testing::Test {
protected:
    test_support::TempDir home;
    test_support::ScopedEnv config_env { "XDG_CONFIG_HOME", (home / "config").string() };

    // The main window's state file, as the shell reads and writes it.
    fs::path state_file() const { return home / "config" / "시세 등대" / "data" / "app.ron"; }
    void save_geometry(int x, int y, int width, int height) const
    {
        fs::create_directories(state_file().parent_path());
        test_support::write_file(state_file(),
            "(\n    window: Some((x: " + std::to_string(x) + ", y: " + std::to_string(y)
                + ", width: " + std::to_string(width) + ", height: " + std::to_string(height)
                + ")),\n    imgui: r\"\",\n)\n");
    }

    Result<void> run(const Fakes& fakes, Script& script) { return run(fakes.services(), script); }

    /// Runs the window with `services` until the script has ended it.
    Result<void> run(const AppServices& services, Script& script)
    {
        auto ran = run_desktop_app(services, script.hooks());
        EXPECT_TRUE(script.finished()) << "script stopped at step " << script.step();
        return ran;
    }

    static Script::Step tray_event(const Fakes& fakes, std::string id)
    {
        return [tray = fakes.tray, id](SDL_Window*) {
            tray->menu_events.push_back(id);
            return true;
        };
    }

    static Script::Step window_flag(Uint32 flag, bool set)
    {
        return [flag, set](SDL_Window* window) {
            return ((SDL_GetWindowFlags(window) & flag) != 0) == set;
        };
    }
};

// Waits until the window has kept one position for a few frames (the window
// manager has framed and placed it), then hands it to `check`.
inline Script::Step settled_position(std::function<void(int, int)> check)
{
    struct Seen {
        int x = -1, y = -1, same = 0;
    };
    auto seen = std::make_shared<Seen>();
    return [seen, check](SDL_Window* window) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        seen->same = (x == seen->x && y == seen->y) ? seen->same + 1 : 0;
        seen->x = x;
        seen->y = y;
        if (seen->same < 10)
            return false;
        check(x, y);
        return true;
    };
}

// Saves what `window` shows now (its inner area, cut from the screen) as a
// PNG among the test's artefacts.
inline bool save_window_picture(SDL_Window* window, const std::string& name)
{
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    std::filesystem::create_directories(QUORVEL_ARTEFACTS);
    std::string command = "timeout 20 import -window root -crop " + std::to_string(w) + "x"
        + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) + " +repage '"
        + (std::filesystem::path(QUORVEL_ARTEFACTS) / name).string() + "'";
    return std::system(command.c_str()) == 0;
}

// The hover text on screen: the tooltip window of the frame last presented.
struct ShownHover {
    bool shown = false;
    ImRect rect;
    // Its text is wider than the window the toolkit gave it, which was
    // fitted to an earlier frame's text.
    bool cut = false;
};

inline ShownHover hover_in_presented_frame()
{
    ShownHover hover;
    for (ImGuiWindow* window : GImGui->Windows)
        if ((window->Flags & ImGuiWindowFlags_Tooltip) != 0 && window->Active && !window->Hidden) {
            hover.shown = true;
            hover.rect = window->Rect();
            float content = window->DC.CursorMaxPos.x - window->DC.CursorStartPos.x;
            float room = window->Size.x - 2.0f * window->WindowPadding.x;
            hover.cut = content > room + 1.0f;
        }
    return hover;
}

// The glyphs of the frame just presented that are a font's fallback glyph
// ("?" when the font has no U+FFFD), drawn where the font lacked a
// character: their number per font size. A text glyph is four vertices with
// the glyph's corners as texture coordinates, in the order the toolkit
// writes them.
inline std::map<float, int> fallback_glyphs_presented()
{
    struct Corners {
        float u0, v0, u1, v1, size;
    };
    std::vector<Corners> fallbacks;
    for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
        if (const ImFontGlyph* g = font->FallbackGlyph)
            fallbacks.push_back({ g->U0, g->V0, g->U1, g->V1, font->FontSize });
    auto at = [](const ImDrawVert& v, float u, float w) { return v.uv.x == u && v.uv.y == w; };
    std::map<float, int> found;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImVector<ImDrawVert>& v = data->CmdLists[n]->VtxBuffer;
        for (int i = 0; i + 3 < v.Size; ++i)
            for (const Corners& f : fallbacks)
                if (at(v[i], f.u0, f.v0) && at(v[i + 1], f.u1, f.v0) && at(v[i + 2], f.u1, f.v1)
                    && at(v[i + 3], f.u0, f.v1))
                    ++found[f.size];
    }
    return found;
}

// Notes each presented frame that shows a fallback glyph, as lines of
// "frame N: count at size".
struct FallbackWatch {
    int presented = 0;
    std::string faults;

    void check()
    {
        ++presented;
        for (auto [size, count] : fallback_glyphs_presented())
            faults += "frame " + std::to_string(presented) + ": " + std::to_string(count) + " at "
                + std::to_string(size) + " px\n";
    }
};

// Moves the pointer through the X server's test extension, as xdotool and
// a real mouse move it (no SDL warp), to `at` in the window's inner area.
inline void move_pointer(SDL_Window* window, ImVec2 at)
{
    shell("xdotool mousemove --window " + x_window_id(window) + " " + std::to_string(int(at.x))
        + " " + std::to_string(int(at.y)));
}

// Compiles `name` (such as "ko_KR.UTF-8") into `folder`, for LOCPATH.
inline bool generate_locale(const fs::path& folder, const std::string& name)
{
    fs::create_directories(folder);
    auto dot = name.find('.');
    std::string command = "localedef -i " + name.substr(0, dot) + " -f " + name.substr(dot + 1)
        + " '" + (folder / name).string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// `piece` repeated up to `characters` characters (code points).
inline std::string repeated_to(std::string_view piece, std::size_t characters)
{
    std::string out;
    std::size_t count = 0;
    while (count < characters) {
        for (std::size_t i = 0; i < piece.size() && count < characters;) {
            std::size_t length = 1;
            while (i + length < piece.size()
                && (static_cast<unsigned char>(piece[i + length]) & 0xC0) == 0x80)
                ++length;
            out.append(piece.substr(i, length));
            i += length;
            ++count;
        }
    }
    return out;
}

// What the window's record says of `label`, as "label: x0 y0 x1 y1" when it
// lies outside the window's inner area of `width` × `height`.
inline std::string outside_window(std::string_view label, int width, int height)
{
    auto rect = ui::probe_find(label);
    if (!rect)
        return std::string(label) + ": not drawn\n";
    if (rect->x0 >= 0 && rect->y0 >= 0 && rect->x1 <= float(width) && rect->y1 <= float(height))
        return "";
    return std::string(label) + ": " + std::to_string(rect->x0) + " " + std::to_string(rect->y0)
        + " " + std::to_string(rect->x1) + " " + std::to_string(rect->y1) + "\n";
}

// Waits until the window is `width` × `height` and the record holds `label`.
inline Script::Step sized_with(int width, int height, std::string label)
{
    return [width, height, label](SDL_Window* window) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return w == width && h == height && ui::probe_find(label).has_value();
    };
}

// Waits until `label` has been drawn at one place for a few frames (the
// toolkit sizes a new window to its content before it places it).
inline Script::Step settled_rect(std::string label)
{
    struct Seen {
        std::optional<ui::ProbeRect> rect;
        int same = 0;
    };
    auto seen = std::make_shared<Seen>();
    return [label, seen](SDL_Window*) {
        auto rect = ui::probe_find(label);
        bool same = rect && seen->rect && rect->x0 == seen->rect->x0 && rect->y0 == seen->rect->y0
            && rect->x1 == seen->rect->x1 && rect->y1 == seen->rect->y1;
        seen->same = same ? seen->same + 1 : 0;
        seen->rect = rect;
        if (seen->same < 5)
            return false;
        seen->rect.reset();
        seen->same = 0;
        return true;
    };
}

// Moves the pointer onto `label`, then waits until the hover text has
// settled.
inline void hover_until_settled(Script& script, std::string label)
{
    script
        .then([label](SDL_Window* window) {
            auto at = ui::probe_find(label);
            if (!at)
                return false;
            SDL_WarpMouseInWindow(window, int(at->centre_x()), int(at->centre_y()));
            return true;
        })
        .then(settled_rect("hover window"));
}

inline std::function<void(runtime::SharedStatusHandle, runtime::ControlFlagsHandle)> reporting_size(
    records::FontSize size)
{
    return [size](runtime::SharedStatusHandle status, runtime::ControlFlagsHandle flags) {
        (void)status->with_locked([size](runtime::SharedStatus& s) {
            runtime::AlertRow row = price_alert_row("아데나 팝니다");
            s.recent_alerts = { row };
            s.font_size = size;
            s.running = true;
        });
        wait_for_quit(flags);
    };
}

} // namespace quorvel::app::shell
