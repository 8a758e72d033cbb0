#pragma once
// Activation links ("fennlow://open?u=" and the percent-encoded listing URL),
// the desktop entry that makes the desktop hand such links to this program,
// and the opening of web pages in a browser.

#include "integration/app_icon.hpp"
#include "platform/commands.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::integration {

/// The text every activation link begins with.
inline constexpr std::string_view kOpenLinkPrefix = "fennlow://open?u=";

/// The activation link for `url`: the prefix, then every byte of the URL
/// except ASCII letters, digits and "-._~" written as "%XX" (upper-case hex).
std::string make_open_link(std::string_view url);

/// The URL an activation link carries: nullopt unless `text` starts with the
/// prefix (case-sensitive), every '%' is followed by two hex digits and the
/// decoded bytes are valid UTF-8. '+' stays '+'. May be empty.
std::optional<std::string> parse_open_link(std::string_view text);

/// True for a URL whose scheme is http or https, in any letter case.
bool is_web_url(std::string_view url);

/// How `url` is opened: Chrome at `chrome` with the URL as its one argument
/// (plus "--no-sandbox" when running as root), else xdg-open; nullopt for
/// anything but a web URL.
std::optional<platform::Command> open_url_command(
    std::string_view url, const std::optional<std::filesystem::path>& chrome, bool as_root);

/// Opens a web URL in Chrome when it is installed, else with the desktop's
/// handler; starts nothing for any other text. Returns once the browser is
/// started (it is reaped in the background); failures are ignored.
void open_url(std::string_view url);

/// The desktop entry text that registers the URL scheme for `executable`.
std::string app_identity_entry(const std::filesystem::path& executable);

/// The file name of that entry.
std::string app_identity_entry_name();

/// Writes the entry for the running executable into the applications folder
/// and makes it the handler of the scheme with xdg-mime; with `icon`, first
/// installs the program's icon files (install_app_icon), which the entry
/// names. Every failure is ignored: the entry is rewritten at every start.
void register_app_identity(const IconRaster& icon = {});

/// Follows an activation link as the desktop would: decodes it and hands
/// the URL to `opener`; a malformed link opens nothing.
void follow_open_link(std::string_view link, const std::function<void(std::string_view)>& opener);

} // namespace quorvel::integration
