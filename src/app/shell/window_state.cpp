// The state file is a small RON document: the window geometry as a tuple
// struct and the toolkit's settings as a raw string, whose delimiter grows
// until the text cannot end it early.

#include "app/shell/window_state.hpp"

#include <fmt/format.h>

#include <charconv>
#include <system_error>

namespace quorvel::app::shell {

namespace fs = std::filesystem;

// Builds <config home>/<app_name>/data/app.ron. It returns nullopt when the configuration folder
// is unknown, when the folder cannot be created, or when that path exists but is not a directory.
std::optional<fs::path> window_state_file(std::string_view app_name, const platform::EnvLookup& env)
{
    auto roaming = platform::config_home_folder(env);
    if (!roaming)
        return std::nullopt;
    // Converting to std::u8string makes the path read app_name's bytes as UTF-8, so non-ASCII
    // names keep their characters.
    fs::path folder = *roaming / fs::path(std::u8string(app_name.begin(), app_name.end())) / "data";
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing. A folder that
    // already exists is not an error.
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        return std::nullopt;
    return folder / "app.ron";
}

std::string format_window_state(const WindowState& state)
{
    std::string out = "(\n";
    if (state.geometry) {
        const WindowGeometry& g = *state.geometry;
        out += fmt::format("    window: Some((x: {}, y: {}, width: {}, height: {})),\n", g.x, g.y,
            g.width, g.height);
    } else {
        out += "    window: None,\n";
    }
    // fmt writes a bool as true or false, and parse_window_state looks for exactly "maximised:
    // true".
    out += fmt::format("    maximised: {},\n", state.maximised);
    // The shortest run of '#' that no quote in the text is followed by.
    std::string closing = "\"#";
    // For example, a text holding say "#hi contains "# but not "##, so closing grows to "## and
    // the text is written as r##"…"##. A text with no "# gets r#"…"#, so there is always at least
    // one hash.
    while (state.toolkit_memory.find(closing) != std::string::npos)
        closing += '#';
    std::string hashes = closing.substr(1);
    out += fmt::format("    imgui: r{}\"{}\"{},\n)\n", hashes, state.toolkit_memory, hashes);
    return out;
}

namespace {

// Finds the first occurrence of key, skips the spaces after it and parses the leading decimal
// integer, with an optional minus sign. Nothing follows when no digits do.
std::optional<int> number_after(std::string_view text, std::string_view key)
{
    auto at = text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = text.substr(at + key.size());
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

} // namespace

WindowState parse_window_state(std::string_view text)
{
    WindowState state;
    auto window = text.find("window: Some((");
    if (window != std::string_view::npos) {
        // The tuple ends at the first "))" after it, so keys further on in the file, such as
        // inside the toolkit's text, are not read as geometry.
        std::string_view tuple = text.substr(window, text.find("))", window) - window);
        auto x = number_after(tuple, "x:");
        auto y = number_after(tuple, "y:");
        auto w = number_after(tuple, "width:");
        auto h = number_after(tuple, "height:");
        // Geometry is kept only when all four numbers are read and the size is positive. For
        // example, width: 0 leaves geometry empty.
        if (x && y && w && h && *w > 0 && *h > 0)
            state.geometry = WindowGeometry { *x, *y, *w, *h };
    }
    auto imgui = text.find("imgui: r");
    // Files written before the maximised state was kept lack it.
    state.maximised = text.substr(0, imgui).find("maximised: true") != std::string_view::npos;
    if (imgui != std::string_view::npos) {
        // 8 is the length of "imgui: r".
        std::size_t pos = imgui + 8;
        std::size_t hashes = 0;
        while (pos < text.size() && text[pos] == '#') {
            ++hashes;
            ++pos;
        }
        if (pos < text.size() && text[pos] == '"') {
            std::string close(hashes + 1, '#');
            close[0] = '"';
            // Looks for a quote followed by the same count of hashes. For example, r##"a"#b"##
            // reads a"#b, because "# alone does not close it.
            auto end = text.find(close, pos + 1);
            if (end != std::string_view::npos)
                state.toolkit_memory = std::string(text.substr(pos + 1, end - pos - 1));
        }
    }
    return state;
}

} // namespace quorvel::app::shell
