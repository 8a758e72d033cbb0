#pragma once
// The names under which the program shows itself to the desktop.

#include <string_view>

namespace quorvel::integration {

/// The application identifier: notifications carry it, and the desktop
/// entry of the URL scheme is named after it.
inline constexpr std::string_view kAppIdentifier = "Kelvask.Quorvel";
/// The name of the program's icon in the icon theme: the application
/// identifier, as desktop entries name it.
inline constexpr std::string_view kAppIconName = kAppIdentifier;
/// The name shown with notifications and shortcuts.
inline constexpr std::string_view kAppDisplayName = "토링이";
/// The URL scheme of activation links.
inline constexpr std::string_view kUrlScheme = "fennlow";

} // namespace quorvel::integration
