/*
 * Moves web addresses between the desktop and the app and opens them. make_open_link puts
 * kOpenLinkPrefix before a percent-encoded URL, and parse_open_link reverses it.
 * register_app_identity installs a desktop entry that runs this executable with --open-url for
 * links of kUrlScheme; follow_open_link decodes such a link and hands the URL to the caller's
 * opener. open_url starts only http or https addresses, in Chrome when a path is found, else
 * through xdg-open.
 */
#include "integration/activation.hpp"

#include "core/text.hpp"
#include "integration/app_icon.hpp"
#include "integration/identity.hpp"
#include "platform/browser_paths.hpp"
#include "platform/desktop_entry.hpp"
#include "platform/processes.hpp"
#include "platform/self_exe.hpp"
#include "platform/user_file.hpp"

#include <system_error>

namespace quorvel::integration {

namespace fs = std::filesystem;

std::string make_open_link(std::string_view url)
{
    return std::string(kOpenLinkPrefix) + percent_encode(url);
}

// Only text with the prefix is a link; an escape needs two hex digits after '%', so "%2F" gives
// '/' while a trailing "%2" or "%zz" rejects the whole link.
std::optional<std::string> parse_open_link(std::string_view text)
{
    if (!text.starts_with(kOpenLinkPrefix))
        return std::nullopt;
    text.remove_prefix(kOpenLinkPrefix.size());
    std::string url;
    url.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            url += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = hex_digit_value(text[i + 1]);
        int low = hex_digit_value(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        url += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Escapes can decode to any bytes; a URL that is not valid UTF-8 is refused rather than passed
    // on.
    if (!is_valid_utf8(url))
        return std::nullopt;
    return url;
}

static bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool is_web_url(std::string_view url)
{
    return starts_with_ignoring_case(url, "http://") || starts_with_ignoring_case(url, "https://");
}

std::optional<platform::Command> open_url_command(
    std::string_view url, const std::optional<fs::path>& chrome, bool as_root)
{
    // Anything other than an http or https address, such as a file path or another scheme, starts
    // no program.
    if (!is_web_url(url))
        return std::nullopt;
    if (chrome) {
        platform::Command command { chrome->string(), {} };
        // Chromium refuses to run as root with its sandbox on.
        if (as_root)
            command.args.push_back("--no-sandbox");
        command.args.emplace_back(url);
        return command;
    }
    return platform::Command { "xdg-open", { std::string(url) } };
}

void open_url(std::string_view url)
{
    auto command = open_url_command(url, platform::chrome_path(), platform::running_as_root());
    if (command)
        (void)platform::start_command(*command);
}

std::string app_identity_entry_name()
{
    return fmt::format("{}.desktop", kAppIdentifier);
}

std::string app_identity_entry(const fs::path& executable)
{
    // The desktop launcher replaces %u with the single URL it was asked to open, which arrives as
    // the argument after --open-url.
    std::string exec = platform::desktop_exec_argument(executable.string()) + " --open-url %u";
    return fmt::format("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name={}\n"
                       "Exec={}\n"
                       "MimeType=x-scheme-handler/{};\n"
                       "Icon={}\n"
                       "NoDisplay=true\n",
        platform::desktop_value(kAppDisplayName), platform::desktop_value(exec), kUrlScheme,
        kAppIconName);
}

// Steps run in order and each may fail quietly: without the executable's path, the applications
// folder or a written entry, the scheme handler is not set as default.
void register_app_identity(const IconRaster& icon)
{
    // The icon is best effort too: without it the desktop shows its own.
    if (icon)
        (void)install_app_icon(icon);
    auto executable = platform::current_exe();
    auto folder = platform::applications_folder();
    if (!executable || !folder)
        return;
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (!platform::replace_user_file(
            *folder / app_identity_entry_name(), app_identity_entry(*executable)))
        return;
    (void)platform::run_command({ "xdg-mime",
        { "default", app_identity_entry_name(), fmt::format("x-scheme-handler/{}", kUrlScheme) } });
}

void follow_open_link(std::string_view link, const std::function<void(std::string_view)>& opener)
{
    // A link that does not parse is dropped without calling the opener.
    if (auto url = parse_open_link(link))
        opener(*url);
}

} // namespace quorvel::integration
