// The shell follows the frame order of the toolkit's own SDL2 + OpenGL 3
// example. It never spins: it waits for the next event at most as long as
// the application asked, so a hidden window costs almost nothing.
//
// One frame: the events, the toolkit's new frame, the application's update,
// the picture, the window commands. The main window's update
// (WatcherApp::update) calls, in its order:
//  - `form::option_load_frame_steps(form, option_rx, editing_id.has_value(),
//    steady_clock::now())`, where the frame applies option results and
//    starts the debounced load;
//  - `panels::draw_panels` with one `form_model::PanelContext` over the
//    application record; in the central content (panels/central_panel.cpp)
//    `watch_form_section(context, snapshot)` inside the settings frame while
//    `settings_open`, then `watch_list_panel(context, snapshot)`, and after
//    the separator the recent alerts in their two halves,
//    `recent_alerts_header` and `recent_alert_list`.
// When the main window closes for good, run_desktop_app calls
// `form::window_option_loads().stop_and_wait(std::chrono::seconds(3))`, so
// that a load still running ends its browser before the process goes.

#include "app/shell/window_shell.hpp"

#include "app/form/field_text.hpp"
#include "app/form/korean_input.hpp"
#include "app/shell/input_time.hpp"
#include "app/shell/key_repeat.hpp"
#include "app/shell/native_title.hpp"
#include "app/shell/text_input_router.hpp"
#include "app/shell/window_state.hpp"
#include "app/ui/font_book.hpp"
#include "app/ui/korean_font.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/widget_probe.hpp"
#include "platform/user_file.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cfloat>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace quorvel::app::shell {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSaveInterval = std::chrono::seconds(30);

// Owns everything the run creates and releases it in reverse order.
struct Session {
    bool sdl = false;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool imgui = false;
    bool sdl_backend = false;
    bool gl_backend = false;

    ~Session()
    {
        if (gl_backend)
            ImGui_ImplOpenGL3_Shutdown();
        if (sdl_backend)
            ImGui_ImplSDL2_Shutdown();
        if (imgui)
            ImGui::DestroyContext();
        if (gl != nullptr)
            SDL_GL_DeleteContext(gl);
        if (window != nullptr)
            SDL_DestroyWindow(window);
        if (sdl)
            SDL_Quit();
    }
};

std::string sdl_error()
{
    return SDL_GetError();
}

void set_icon(SDL_Window* window, const integration::IconRgba& icon)
{
    if (icon.width == 0)
        return;
    SDL_Surface* surface
        = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba.data()),
            int(icon.width), int(icon.height), 32, int(icon.width * 4), SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr)
        return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// What the shell saw of the window while it was shown: the geometry it has
// when neither maximised nor minimised, and whether it is maximised. A
// hidden or minimised window keeps what it had when it was last shown.
struct ShownPlacement {
    std::optional<WindowGeometry> normal;
    // The normal geometry before its size last changed.
    std::optional<WindowGeometry> earlier;
    bool maximised = false;
};

void note_placement(SDL_Window* window, ShownPlacement& placement)
{
    Uint32 flags = SDL_GetWindowFlags(window);
    if ((flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN)) != 0)
        return;
    WindowGeometry g;
    SDL_GetWindowPosition(window, &g.x, &g.y);
    SDL_GetWindowSize(window, &g.width, &g.height);
    if (g.width <= 0 || g.height <= 0)
        return;
    auto same_size = [&g](const std::optional<WindowGeometry>& other) {
        return other && other->width == g.width && other->height == g.height;
    };
    if ((flags & SDL_WINDOW_MAXIMIZED) != 0) {
        // The window manager may give a window the maximised size a moment
        // before it marks it maximised; a frame in between took that size
        // for the normal one.
        if (!placement.maximised && same_size(placement.normal) && placement.earlier)
            placement.normal = placement.earlier;
        placement.maximised = true;
        return;
    }
    if (placement.normal && !same_size(placement.normal))
        placement.earlier = placement.normal;
    placement.normal = g;
    placement.maximised = false;
}

WindowState current_state(const ShownPlacement& placement)
{
    WindowState state;
    state.geometry = placement.normal;
    state.maximised = placement.maximised;
    size_t size = 0;
    const char* ini = ImGui::SaveIniSettingsToMemory(&size);
    state.toolkit_memory.assign(ini, size);
    return state;
}

void save_state(const std::optional<std::filesystem::path>& file, const ShownPlacement& placement)
{
    // Saving the shell's memory is best effort: a failure only loses the
    // window's position for the next start.
    if (file)
        (void)platform::replace_user_file(*file, format_window_state(current_state(placement)));
}

// FNV-1a over everything a frame's draw data would put on screen.
std::uint64_t draw_data_hash(const ImDrawData* data)
{
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const void* bytes, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= p[i];
            hash *= 1099511628211ull;
        }
    };
    mix(&data->DisplaySize, sizeof data->DisplaySize);
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        mix(list->VtxBuffer.Data, std::size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        mix(list->IdxBuffer.Data, std::size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            mix(&cmd.ClipRect, sizeof cmd.ClipRect);
            mix(&cmd.TextureId, sizeof cmd.TextureId);
            mix(&cmd.ElemCount, sizeof cmd.ElemCount);
            mix(&cmd.IdxOffset, sizeof cmd.IdxOffset);
            mix(&cmd.VtxOffset, sizeof cmd.VtxOffset);
        }
    }
    return hash;
}

constexpr const char* kNoDisplay = "화면(디스플레이)을 찾을 수 없습니다";

bool set_in_environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The video drivers SDL may try, from the displays the environment names:
// X11 when DISPLAY is set, Wayland when WAYLAND_DISPLAY is set and its
// socket can be found (an absolute path, or one under an absolute
// XDG_RUNTIME_DIR). Empty when there is none. SDL otherwise tries every
// driver it has, and the Wayland library prints a line of its own when it
// finds no runtime folder.
std::string display_video_drivers()
{
    std::string drivers;
    if (set_in_environment("DISPLAY"))
        drivers = "x11";
    if (set_in_environment("WAYLAND_DISPLAY")) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (std::getenv("WAYLAND_DISPLAY")[0] == '/' || (runtime != nullptr && runtime[0] == '/'))
            drivers += drivers.empty() ? "wayland" : ",wayland";
    }
    return drivers;
}

// Frames within which the window manager is expected to have framed a new
// window; without frame borders by then the window has none.
constexpr int kPlacementFrames = 60;

// Places the inner area at `position`, or with `outer` the window's frame,
// once the window's frame borders are known. Returns whether that is done.
bool restore_position(SDL_Window* window, std::pair<int, int> position, bool outer)
{
    int top = 0;
    int left = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) != 0
        || (top == 0 && left == 0))
        return false;
    // SDL places the inner area.
    if (outer)
        position = { position.first + left, position.second + top };
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    if (x != position.first || y != position.second)
        SDL_SetWindowPosition(window, position.first, position.second);
    return true;
}

bool is_motion(const SDL_Event& event)
{
    if (event.type == SDL_MOUSEMOTION)
        return true;
    return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE;
}

void apply(SDL_Window* window, const WindowCommands& commands)
{
    if (commands.inner_size)
        SDL_SetWindowSize(window, commands.inner_size->first, commands.inner_size->second);
    if (commands.minimise)
        SDL_MinimizeWindow(window);
    if (commands.visible) {
        if (*commands.visible) {
            SDL_ShowWindow(window);
            if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED)
                SDL_RestoreWindow(window);
        } else {
            SDL_HideWindow(window);
        }
    }
    if (commands.focus) {
        SDL_RaiseWindow(window);
        SDL_SetWindowInputFocus(window);
    }
}

// Sets the hints of the run and the video drivers SDL may try. Without a
// display the run ends here with the program's own message, before any
// library is asked to look for one. A driver the user chose
// (SDL_VIDEODRIVER) is left to SDL. Returns whether the user chose one.
Result<bool> choose_video_driver()
{
    // A close of the window is a close request that the application may
    // cancel; SIGTERM and the session's logout still arrive as SDL_QUIT.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    form::prepare_korean_text_input();
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

    const bool chosen_by_user = set_in_environment("SDL_VIDEODRIVER");
    if (!chosen_by_user) {
        std::string drivers = display_video_drivers();
        if (drivers.empty())
            return fail(kNoDisplay);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    return chosen_by_user;
}

// Starts SDL's video and checks that it found a display one can see.
Result<void> start_sdl(Session& session, bool chosen_by_user)
{
    const bool sdl_started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) == 0;
    // SDL_Quit also releases what a failed SDL_Init had set up (its D-Bus
    // connection among it).
    session.sdl = true;
    if (!sdl_started)
        return chosen_by_user ? fail(sdl_error()) : fail(kNoDisplay);
    // Without a display SDL falls back to drivers that draw nowhere; a
    // window nobody can see or close would keep the program running unseen.
    if (!chosen_by_user) {
        std::string_view driver
            = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
        if (driver == "offscreen" || driver == "dummy" || driver == "evdev")
            return fail(kNoDisplay);
    }

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    return {};
}

WindowState read_saved_state(const std::optional<std::filesystem::path>& state_file)
{
    WindowState saved;
    if (state_file) {
        if (auto text = platform::read_user_file(*state_file, kMaxStateFileBytes))
            saved = parse_window_state(*text);
    }
    return saved;
}

// Opens the window where and as large as it was last (its size only when it
// is resizable), with its OpenGL context.
Result<void> open_window(Session& session, const WindowOptions& options, const WindowState& saved)
{
    int x = SDL_WINDOWPOS_UNDEFINED;
    int y = SDL_WINDOWPOS_UNDEFINED;
    int width = options.width;
    int height = options.height;
    if (saved.geometry) {
        x = saved.geometry->x;
        y = saved.geometry->y;
        if (options.resizable) {
            width = saved.geometry->width;
            height = saved.geometry->height;
        }
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    session.window = SDL_CreateWindow(options.title.c_str(), x, y, width, height, flags);
    if (session.window == nullptr)
        return fail(sdl_error());
    set_native_title(session.window, options.title);
    if (options.min_size)
        SDL_SetWindowMinimumSize(session.window, options.min_size->first, options.min_size->second);
    if (options.icon)
        set_icon(session.window, *options.icon);

    session.gl = SDL_GL_CreateContext(session.window);
    if (session.gl == nullptr)
        return fail(sdl_error());
    SDL_GL_MakeCurrent(session.window, session.gl);
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    return {};
}

// Starts the toolkit with its memory from the state file and its SDL and
// OpenGL backends.
Result<void> start_toolkit(Session& session, const WindowState& saved)
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    session.imgui = true;
    ImGuiIO& io = ImGui::GetIO();
    // The shell keeps the toolkit's memory in its own state file.
    io.IniFilename = nullptr;
    if (!saved.toolkit_memory.empty())
        ImGui::LoadIniSettingsFromMemory(saved.toolkit_memory.data(), saved.toolkit_memory.size());
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForOpenGL(session.window, session.gl))
        return fail("SDL 입력을 초기화할 수 없습니다");
    session.sdl_backend = true;
    // Typed and pasted text reaches the fields with every character kept.
    form::install_field_text_translation(ImGui::GetIO());
    // Held keys repeat at the desktop's pace, not the toolkit's.
    install_system_key_repeat(ImGui::GetIO());
    // The IME's candidate window follows the text cursor (Korean typing).
    form::install_ime_position_callback(ImGui::GetIO());
    if (!ImGui_ImplOpenGL3_Init("#version 130"))
        return fail("OpenGL을 초기화할 수 없습니다");
    session.gl_backend = true;
    return {};
}

// What the loop carries from one frame to the next.
struct LoopState {
    Uint32 window_id = 0;
    std::optional<int> wait_ms = 0;
    int follow_up_frames = 1;
    bool close_pending = false;
    Clock::time_point last_save = Clock::now();
    bool texture_released = false;
    std::uint64_t last_drawn = 0;
    // The saved position is the inner area's (SDL_GetWindowPosition), but a
    // new window's position is where the window manager puts its frame, so
    // the window would move down by its title bar at every start. Once the
    // window manager has framed the window, SDL knows the frame's borders
    // and the saved position is set again, now for the inner area. An outer
    // position that the application asks for waits for the borders too.
    bool position_pending = false;
    std::pair<int, int> saved_position { 0, 0 };
    bool position_outer = false;
    int placement_deadline = kPlacementFrames;
    // A window closed while maximised opens at the geometry it returns to,
    // and is maximised once it has been placed there.
    bool maximise_pending = false;
    ShownPlacement placement;
    std::unique_ptr<TextInputRouter> text_input;
};

// What the events of one frame asked for beyond the frame's input.
struct GatheredEvents {
    bool quit = false;
    bool any = false;
    bool window_event = false;
};

// Waits for the first event no longer than the application asked, then
// takes everything that is queued into the frame's input.
GatheredEvents gather_events(const WindowOptions& options, LoopState& loop, FrameInput& input)
{
    GatheredEvents gathered;
    TextInputRouter& router = *loop.text_input;
    router.begin_frame();
    SDL_Event event;
    int timeout = input.close_requested || loop.follow_up_frames > 0 || router.holding()
        ? 0
        : loop.wait_ms.value_or(-1);
    if (options.stop_request != nullptr && (timeout < 0 || timeout > kStopPollMs))
        timeout = kStopPollMs;
    bool have = router.next_event(event, timeout);
    while (have) {
        TextInputRouter::Route route = router.route(event);
        if (route == TextInputRouter::Route::later) {
            // Left with everything after it for the next frame, which
            // follows at once.
            router.hold(event);
            gathered.any = true;
            break;
        }
        // The window system's own events (SDL_SYSWMEVENT) are there for the
        // input method only; they are no input of the frame.
        if (event.type != SDL_SYSWMEVENT) {
            gathered.any = true;
            if (route == TextInputRouter::Route::pass)
                ImGui_ImplSDL2_ProcessEvent(&event);
            if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
                // The modifiers as they were at this key, not as they are
                // once the whole queue has been read.
                ImGuiIO& io = ImGui::GetIO();
                SDL_Keymod mod = SDL_Keymod(event.key.keysym.mod);
                io.KeyShift = (mod & KMOD_SHIFT) != 0;
                io.KeyCtrl = (mod & KMOD_CTRL) != 0;
                io.KeyAlt = (mod & KMOD_ALT) != 0;
                io.KeySuper = (mod & KMOD_GUI) != 0;
            }
            if (event.type == SDL_QUIT)
                gathered.quit = true;
            else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE
                && event.window.windowID == loop.window_id)
                input.close_requested = true;
            if (!is_motion(event))
                input.non_motion_event = true;
            // The window system may have lost what was shown.
            if (event.type == SDL_WINDOWEVENT)
                gathered.window_event = true;
        }
        have = router.next_event(event, 0);
    }
    return gathered;
}

// The window's focus, pointer and size into the frame's input.
void read_window_input(SDL_Window* window, int frame_no, const WindowOptions& options,
    const WindowState& saved, FrameInput& input)
{
    Uint32 window_flags = SDL_GetWindowFlags(window);
    input.focused = (window_flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    input.pointer_button_down = SDL_GetMouseState(nullptr, nullptr) != 0;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w > 0 && h > 0)
        input.inner_size = std::pair { w, h };
    // The first frame judges the size that was restored: the minimum
    // size has already enlarged a too small one.
    if (frame_no == 0 && saved.geometry && options.resizable)
        input.inner_size = std::pair { saved.geometry->width, saved.geometry->height };
}

// The pointer where the window's own motion events left it. Under X11 the
// toolkit's SDL back end reads SDL's global pointer state, which SDL renews
// only from raw input and button events: a pointer moved through XTest (as
// xdotool, remote desktops and accessibility tools move it) left it where
// the last click was, so hover texts and highlights followed clicks instead
// of the pointer. SDL's state for the window follows every motion event the
// window received; outside the window (and not dragging) there is no pointer.
void read_pointer(SDL_Window* window)
{
    ImGuiIO& io = ImGui::GetIO();
    bool over = SDL_GetMouseFocus() == window;
    bool captured = (SDL_GetWindowFlags(window) & SDL_WINDOW_MOUSE_CAPTURE) != 0;
    if (!over && !captured) {
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return;
    }
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    io.MousePos = ImVec2(float(x), float(y));
}

// Starts a toolkit frame with the input SDL has taken in so far. The time
// step leaves out `atlas_seconds` spent baking the atlas, and a run again
// of the frame takes no time at all, so neither lets a held key repeat.
void begin_toolkit_frame(SDL_Window* window, float atlas_seconds, bool run_again)
{
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = input_time_step(io.DeltaTime, atlas_seconds, run_again);
    if (!run_again)
        apply_system_key_repeats(io);
    read_pointer(window);
    ImGui::NewFrame();
}

// Bakes the sizes and characters that the last frame drew and the atlas
// lacked, and makes the texture anew; true when it did. Only between two
// toolkit frames.
bool rebuild_atlas()
{
    if (!ui::rebuild_fonts_if_wanted())
        return false;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    ImGui::GetIO().Fonts->ClearTexData();
    return true;
}

// `rebuild_atlas`, adding the seconds it took to `seconds`.
bool rebuild_atlas_timed(float& seconds)
{
    auto start = Clock::now();
    bool rebuilt = rebuild_atlas();
    seconds += std::chrono::duration<float>(Clock::now() - start).count();
    return rebuilt;
}

// How often one frame runs again for its atlas; a frame that still lacks
// glyphs then is shown as it is (each run bakes what it asked for, and a
// character is asked for once, so this is not reached in practice).
constexpr int kAtlasReruns = 4;

// Runs the application's frame between the toolkit's frame calls. A frame
// that drew a size or a character the atlas lacked is never shown: the
// atlas is rebuilt and the frame runs again at once, so no frame shows the
// fallback glyph for a character an installed font has. The toolkit sizes
// windows that fit their content (hover texts among them) by the content of
// the run before, which was measured in fallback glyphs; so the run with
// the full atlas is followed by one more that lays out by its own sizes.
// The runs again take no new events and no time: what the first run
// consumed (a press, typed text, a wheel turn) is not seen twice, a held key
// does not reach its repeat in them, and the application's commands of all
// runs add up in `frame`.
void run_app_frame(SDL_Window* window, ShellApp& app, Frame& frame)
{
    // What a frame asked for after its last run again.
    float atlas_seconds = 0.0f;
    bool rebuilt = rebuild_atlas_timed(atlas_seconds);
    for (int run = 0;; ++run) {
        begin_toolkit_frame(window, atlas_seconds, run > 0);
        ui::probe_begin_frame();
        app.update(frame);
        ui::probe_end_frame();
        ImGui::Render();
        if (run == kAtlasReruns)
            return;
        if (rebuild_atlas_timed(atlas_seconds)) {
            rebuilt = true;
        } else if (rebuilt) {
            rebuilt = false;
        } else {
            return;
        }
    }
}

// Draws the frame and swaps the buffers when it shows something new or the
// window system may have lost what was shown. Most idle frames draw exactly
// what is on screen already; those skip the (possibly software) rasteriser
// and the buffer swap.
void present_if_changed(
    SDL_Window* window, bool must_present, const ShellHooks& hooks, LoopState& loop)
{
    ImGuiIO& io = ImGui::GetIO();
    std::uint64_t drawn = draw_data_hash(ImGui::GetDrawData());
    if (must_present || drawn != loop.last_drawn) {
        glViewport(0, 0, int(io.DisplaySize.x * io.DisplayFramebufferScale.x),
            int(io.DisplaySize.y * io.DisplayFramebufferScale.y));
        ImVec4 clear = ui::theme::kPanelFill.vec();
        glClearColor(clear.x, clear.y, clear.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
        loop.last_drawn = drawn;
        if (hooks.after_present)
            hooks.after_present(window);
    }
    if (!loop.texture_released) {
        // The atlas lives in the GPU texture now; its CPU copy is large.
        io.Fonts->ClearTexData();
        loop.texture_released = true;
    }
}

// Carries out what the application asked of the window in the frame and
// notes what the next frame needs.
void apply_frame_commands(
    SDL_Window* window, int frame_no, const WindowCommands& commands, LoopState& loop)
{
    if (commands.outer_position) {
        loop.position_pending = true;
        loop.position_outer = true;
        loop.saved_position = *commands.outer_position;
        loop.placement_deadline = frame_no + kPlacementFrames;
    }
    apply(window, commands);
    if (loop.position_pending) {
        if (restore_position(window, loop.saved_position, loop.position_outer)) {
            loop.position_pending = false;
        } else if (frame_no + 1 >= loop.placement_deadline) {
            // Never framed: the window's outer area is its inner one.
            if (loop.position_outer)
                SDL_SetWindowPosition(
                    window, loop.saved_position.first, loop.saved_position.second);
            loop.position_pending = false;
        }
    }
    if (loop.maximise_pending && !loop.position_pending) {
        SDL_MaximizeWindow(window);
        loop.maximise_pending = false;
    }
    if (commands.close)
        loop.close_pending = true;
    loop.wait_ms = commands.repaint_after_ms;
}

// One frame: input, the application's update, the picture, the commands.
// Returns false when the run ends.
bool run_frame(Session& session, ShellApp& app, int frame_no, const WindowOptions& options,
    const WindowState& saved, const ShellHooks& hooks, LoopState& loop)
{
    Frame frame;
    frame.input.close_requested = loop.close_pending;
    loop.close_pending = false;
    GatheredEvents events = gather_events(options, loop, frame.input);
    if (events.quit || (options.stop_request != nullptr && options.stop_request->load()))
        return false;
    // The toolkit sees a short click only over two frames (press, then
    // release), so input is followed by one more frame.
    loop.follow_up_frames = events.any ? 1 : std::max(0, loop.follow_up_frames - 1);
    read_window_input(session.window, frame_no, options, saved, frame.input);

    run_app_frame(session.window, app, frame);
    loop.text_input->end_frame();
    ui::probe_publish();
    present_if_changed(session.window, frame_no < 2 || events.window_event, hooks, loop);

    if (hooks.after_frame)
        hooks.after_frame(session.window, frame_no);
    // A frame that gave up running again is followed at once by one drawn
    // with the new atlas.
    if (ui::font_book::window_fonts().rebuild_wanted())
        loop.follow_up_frames = std::max(loop.follow_up_frames, 1);

    if (frame.input.close_requested && !frame.commands.cancel_close)
        return false;
    apply_frame_commands(session.window, frame_no, frame.commands, loop);
    return true;
}

} // namespace

Result<void> run_window(std::string_view app_name, const WindowOptions& options,
    const AppCreator& creator, const ShellHooks& hooks)
{
    const bool chosen_by_user = TRY(choose_video_driver());
    Session session;
    TRY_VOID(start_sdl(session, chosen_by_user));
    auto state_file = window_state_file(app_name);
    const WindowState saved = read_saved_state(state_file);
    TRY_VOID(open_window(session, options, saved));
    TRY_VOID(start_toolkit(session, saved));

    std::unique_ptr<ShellApp> app = creator();

    LoopState loop;
    loop.text_input = std::make_unique<TextInputRouter>(session.window);
    loop.window_id = SDL_GetWindowID(session.window);
    loop.position_pending = saved.geometry.has_value();
    if (saved.geometry)
        loop.saved_position = { saved.geometry->x, saved.geometry->y };
    loop.maximise_pending = saved.maximised && options.resizable;
    loop.placement.normal = saved.geometry;
    for (int frame_no = 0; run_frame(session, *app, frame_no, options, saved, hooks, loop);
         ++frame_no) {
        if (!loop.maximise_pending)
            note_placement(session.window, loop.placement);
        if (Clock::now() - loop.last_save >= kSaveInterval) {
            save_state(state_file, loop.placement);
            loop.last_save = Clock::now();
        }
    }

    save_state(state_file, loop.placement);
    // The application (and its tray icon) goes before the window.
    app.reset();
    return {};
}

} // namespace quorvel::app::shell
