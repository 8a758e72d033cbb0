#pragma once
// Desktop and autostart shortcuts: desktop entry files named "토링이.desktop"
// that start the running executable without arguments. Autostart means that
// the autostart folder holds one.

#include "core/result.hpp"
#include "platform/folders.hpp"

#include <filesystem>
#include <optional>

namespace quorvel::integration {

/// The file name of every shortcut.
inline constexpr std::string_view kShortcutFileName = "토링이.desktop";
/// The description every shortcut carries.
inline constexpr std::string_view kShortcutComment = "토링이 — 거래소 매물 감시";

struct ShortcutSpec {
    /// The executable the shortcut starts.
    std::filesystem::path target;
    /// Where the shortcut file is saved.
    std::filesystem::path link_path;
    /// The folder it starts in; none when the target has no parent.
    std::optional<std::filesystem::path> working_dir;
};

/// The folder whose shortcut starts the program at login: the XDG autostart
/// folder; none without a home.
std::optional<std::filesystem::path> startup_folder(
    const platform::EnvLookup& env = platform::real_env);

/// Writes or removes the autostart shortcut; the error's message is the text
/// the window shows.
Result<void> set_autostart(bool on, const platform::EnvLookup& env = platform::real_env);

/// Whether the autostart shortcut exists.
bool autostart_enabled(const platform::EnvLookup& env = platform::real_env);

/// Writes the shortcut on the desktop.
Result<void> create_desktop_shortcut(const platform::EnvLookup& env = platform::real_env);

/// Writes the shortcut of the running executable into `folder`, creating the
/// folder first. An exception that escapes the writer is reported as
/// "바로가기 생성 스레드 패닉", the message of a writer that ended abnormally.
Result<void> create_shortcut_in(const std::filesystem::path& folder);

/// The desktop entry text of a shortcut.
std::string shortcut_entry(const ShortcutSpec& spec);

/// Saves the shortcut file (atomically, executable for the user so desktops
/// launch it).
Result<void> create_shortcut(const ShortcutSpec& spec);

} // namespace quorvel::integration
