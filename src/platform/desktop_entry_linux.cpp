/*
 * Turns text into escaped desktop-entry values and quoted Exec arguments, and finds the per-user
 * folders for launchers, icons and autostart entries. Each folder comes from the EnvLookup passed
 * in, and nullopt passes up to the callers when neither an absolute XDG variable nor a non-empty
 * HOME is set.
 */
#include "platform/desktop_entry.hpp"

#include <system_error>

namespace quorvel::platform {

namespace fs = std::filesystem;

std::string desktop_value(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case ' ':
            // Only a space at the very start is escaped: "  a" becomes "\s a", and later spaces
            // are copied as they are.
            out += i == 0 ? "\\s" : " ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string desktop_exec_argument(std::string_view argument)
{
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        // Each percent sign is doubled and the result is wrapped in double quotes, so 50%$x
        // becomes "50%%\$x".
        if (c == '%')
            out += '%';
        out += c;
    }
    out += '"';
    return out;
}

static std::optional<fs::path> absolute_env(const EnvLookup& env, const char* name)
{
    auto value = env(name);
    // An empty or relative value counts as unset, so a relative XDG_DATA_HOME falls back to the
    // HOME-based path.
    if (value && !value->empty() && fs::path(*value).is_absolute())
        return fs::path(*value);
    return std::nullopt;
}

std::optional<fs::path> applications_folder(const EnvLookup& env)
{
    if (auto data = absolute_env(env, "XDG_DATA_HOME"))
        return *data / "applications";
    auto home = env("HOME");
    if (!home || home->empty())
        return std::nullopt;
    return fs::path(*home) / ".local" / "share" / "applications";
}

std::optional<fs::path> icon_theme_folder(const EnvLookup& env)
{
    auto applications = applications_folder(env);
    if (!applications)
        return std::nullopt;
    // Both lie in the same data folder.
    return applications->parent_path() / "icons" / "hicolor";
}

std::optional<fs::path> autostart_folder(const EnvLookup& env)
{
    if (auto config = config_home_folder(env))
        return *config / "autostart";
    return std::nullopt;
}

} // namespace quorvel::platform
