#pragma once
// Alert sounds from the freedesktop sound theme, played with paplay.

#include "platform/child_reaper.hpp"

#include <filesystem>
#include <string_view>

namespace quorvel::platform {

/// The folder of the freedesktop sound theme's files.
inline constexpr std::string_view kSoundThemeFolder = "/usr/share/sounds/freedesktop/stereo";

/// The theme's file for a sound event name ("message-new-instant").
std::filesystem::path sound_theme_file(std::string_view event_name);

/// Starts paplay on `file` and returns at once; the player is reaped in the
/// background. 0 when it could not be started: a missing player, server or
/// file just plays nothing.
ChildTicket play_sound_file(const std::filesystem::path& file);

} // namespace quorvel::platform
