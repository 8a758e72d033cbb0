#pragma once
// The program's icon as files of the user's icon theme, so that desktop
// entries and notifications show it: PNG files of the brand icon at a few
// sizes under $XDG_DATA_HOME/icons/hicolor/<n>x<n>/apps/, named after the
// application identifier.

#include "core/result.hpp"
#include "platform/folders.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvel::integration {

/// The sides, in pixels, of the icon files.
inline constexpr std::array<std::uint32_t, 4> kAppIconSides { 32, 48, 64, 128 };

/// The icon's pixels at side n: n × n RGBA, rows from the top down, straight
/// alpha.
using IconRaster = std::function<std::vector<std::uint8_t>(std::uint32_t side)>;

/// The icon file of side `side`; none without a home.
std::optional<std::filesystem::path> app_icon_file(
    std::uint32_t side, const platform::EnvLookup& env = platform::real_env);

/// `rgba` (width × height, four bytes a pixel, straight alpha) as a PNG file.
Result<std::string> encode_png(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

/// The icon notifications name: the installed 64-pixel file, which every
/// notification service can read, else the icon's name in the theme.
std::string notification_icon(const platform::EnvLookup& env = platform::real_env);

/// Writes the icon file of every side of kAppIconSides (each atomically).
Result<void> install_app_icon(
    const IconRaster& raster, const platform::EnvLookup& env = platform::real_env);

} // namespace quorvel::integration
