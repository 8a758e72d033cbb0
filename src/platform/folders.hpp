#pragma once
// The user's known folders, as the Linux desktop defines them (XDG base and
// user directories).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::platform {

/// Reads one environment variable; nullopt when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

/// The process's real environment.
std::optional<std::string> real_env(const char* name);

/// The per-user configuration folder, which stands in for the roaming
/// application-data known folder: $XDG_CONFIG_HOME when it is an absolute
/// path, else $HOME/.config; nullopt when neither is known.
std::optional<std::filesystem::path> config_home_folder(const EnvLookup& env = real_env);

/// The user's documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs in the
/// application-data folder, else $HOME/Documents; nullopt without a home.
std::optional<std::filesystem::path> documents_folder(const EnvLookup& env = real_env);

/// The user's desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs in the
/// application-data folder, else $HOME/Desktop; nullopt without a home.
std::optional<std::filesystem::path> desktop_folder(const EnvLookup& env = real_env);
/// The system's temporary folder: $TMPDIR when it is an absolute path of an
/// existing folder, else "/tmp". A TMPDIR that is empty, relative or missing
/// would otherwise put temporary files into the working folder.
std::filesystem::path temporary_folder(const EnvLookup& env = real_env);

} // namespace quorvel::platform
