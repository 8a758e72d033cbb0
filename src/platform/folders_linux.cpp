/*
 * Resolves the user's configuration, documents, desktop and temporary folders from the EnvLookup
 * passed in rather than from the process environment directly. The configuration folder is where
 * user-dirs.dirs is read. The documents and desktop folders first need a home, then try that
 * file's key, then fall back to a fixed name under home.
 */
#include "platform/folders.hpp"

#include "platform/user_file.hpp"

#include <cstdlib>
#include <sstream>

namespace quorvel::platform {

namespace fs = std::filesystem;

std::optional<std::string> real_env(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

static std::optional<fs::path> home_folder(const EnvLookup& env)
{
    auto home = env("HOME");
    // An empty HOME counts as missing, so no relative path such as ".config" is built against the
    // working folder.
    if (!home || home->empty())
        return std::nullopt;
    return fs::path(*home);
}

std::optional<fs::path> config_home_folder(const EnvLookup& env)
{
    // Relative values of XDG_CONFIG_HOME are invalid and must be ignored.
    if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute())
        return fs::path(*xdg);
    if (auto home = home_folder(env))
        return *home / ".config";
    return std::nullopt;
}

// Reads one key (XDG_DOCUMENTS_DIR="...") of user-dirs.dirs; the value is a
// quoted path that is either absolute or starts with $HOME/.
static std::optional<fs::path> user_dir_from_file(
    const fs::path& file, const fs::path& home, const std::string& key)
{
    auto text = read_user_file(file, kMaxStateFileBytes);
    if (!text)
        return std::nullopt;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        // Leading blanks are skipped. A line whose text does not start with the key from there on,
        // such as an empty line or another key, is passed over.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        // The first line that carries the key decides the result. An unquoted value returns
        // nullopt without reading further lines, and the caller then uses its default name.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            return std::nullopt;
        value = value.substr(1, value.size() - 2);
        if (value == "$HOME" || value == "$HOME/")
            return home; // the user turned the folder off: it falls back to home
        // "$HOME/Work Docs" gives home / "Work Docs"; six is the length of the "$HOME/" prefix.
        if (value.starts_with("$HOME/"))
            return home / value.substr(6);
        if (!value.empty() && value.front() == '/')
            return fs::path(value);
        // Any other value, such as a relative path or another variable, gives nullopt.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<fs::path> documents_folder(const EnvLookup& env)
{
    auto home = home_folder(env);
    if (!home)
        return std::nullopt;
    if (auto config = config_home_folder(env)) {
        auto docs = user_dir_from_file(*config / "user-dirs.dirs", *home, "XDG_DOCUMENTS_DIR=");
        if (docs)
            return docs;
    }
    return *home / "Documents";
}

std::optional<fs::path> desktop_folder(const EnvLookup& env)
{
    auto home = home_folder(env);
    if (!home)
        return std::nullopt;
    if (auto config = config_home_folder(env)) {
        auto desktop = user_dir_from_file(*config / "user-dirs.dirs", *home, "XDG_DESKTOP_DIR=");
        if (desktop)
            return desktop;
    }
    return *home / "Desktop";
}

fs::path temporary_folder(const EnvLookup& env)
{
    if (auto tmpdir = env("TMPDIR"); tmpdir && !tmpdir->empty()) {
        fs::path path(*tmpdir);
        std::error_code ec;
        // The error_code form makes is_directory report false instead of throwing when the path
        // cannot be examined.
        if (path.is_absolute() && fs::is_directory(path, ec))
            return path;
    }
    return "/tmp";
}

} // namespace quorvel::platform
