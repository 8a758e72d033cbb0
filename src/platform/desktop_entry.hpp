#pragma once
// Desktop entry files (".desktop"), the Linux stand-in for shell links and
// for the registry values of an application identity and URL scheme: where
// they go and how values are written so that any text stays one value.

#include "core/result.hpp"
#include "platform/folders.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform {

/// A value of type string or localestring: backslash, line feed, carriage
/// return and tab become "\\", "\n", "\r", "\t", and a leading space "\s", so
/// the value can neither end its line nor start another key.
std::string desktop_value(std::string_view text);

/// One argument of an Exec key, quoted by the desktop entry rules: enclosed
/// in double quotes, with '"', '`', '$' and '\' preceded by a backslash and
/// '%' written "%%". The result still needs desktop_value for the file.
std::string desktop_exec_argument(std::string_view argument);

/// The folder of application entries: $XDG_DATA_HOME/applications when
/// XDG_DATA_HOME is absolute, else ~/.local/share/applications.
std::optional<std::filesystem::path> applications_folder(const EnvLookup& env = real_env);

/// The user's folder of the "hicolor" icon theme, where desktop entries and
/// notifications find icons by name: $XDG_DATA_HOME/icons/hicolor when
/// XDG_DATA_HOME is absolute, else ~/.local/share/icons/hicolor.
std::optional<std::filesystem::path> icon_theme_folder(const EnvLookup& env = real_env);

/// The autostart folder: $XDG_CONFIG_HOME/autostart when XDG_CONFIG_HOME is
/// absolute, else ~/.config/autostart.
std::optional<std::filesystem::path> autostart_folder(const EnvLookup& env = real_env);

} // namespace quorvel::platform
