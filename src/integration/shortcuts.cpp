/*
 * Writes desktop entry files that start the running executable, on the desktop or in the autostart
 * folder, and removes the autostart one. Both writers go through create_shortcut_in, which finds
 * the executable, fills a ShortcutSpec and passes it to create_shortcut; that renders the text
 * with shortcut_entry, saves it with replace_user_file and adds the owner's execute bit.
 * set_autostart and autostart_enabled both look only for kShortcutFileName in startup_folder, so
 * that one file is the whole autostart state.
 */
#include "integration/shortcuts.hpp"

#include "integration/identity.hpp"
#include "platform/desktop_entry.hpp"
#include "platform/self_exe.hpp"
#include "platform/user_file.hpp"

namespace quorvel::integration {

namespace fs = std::filesystem;

std::optional<fs::path> startup_folder(const platform::EnvLookup& env)
{
    return platform::autostart_folder(env);
}

Result<void> set_autostart(bool on, const platform::EnvLookup& env)
{
    auto folder = startup_folder(env);
    if (!folder)
        return fail("시작 폴더를 찾을 수 없습니다");
    if (on)
        return create_shortcut_in(*folder);
    fs::path link = *folder / kShortcutFileName;
    std::error_code ec;
    // symlink_status tests the entry itself, so a symlink whose target is gone is still removed; a
    // missing file is success, so turning autostart off twice is harmless.
    if (!fs::exists(fs::symlink_status(link, ec)))
        return {};
    // remove returns false without an error when the file vanished in between; only a set error
    // code is a failure.
    if (!fs::remove(link, ec) && ec)
        return fail_fmt("자동 실행 해제 실패: {}", ec.message());
    return {};
}

bool autostart_enabled(const platform::EnvLookup& env)
{
    auto folder = startup_folder(env);
    if (!folder)
        return false;
    std::error_code ec;
    // status follows symlinks, so a link whose target is gone reads as disabled.
    return fs::exists(fs::status(*folder / kShortcutFileName, ec));
}

Result<void> create_desktop_shortcut(const platform::EnvLookup& env)
{
    auto folder = platform::desktop_folder(env);
    if (!folder)
        return fail("바탕화면 폴더를 찾을 수 없습니다");
    return create_shortcut_in(*folder);
}

Result<void> create_shortcut_in(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path link = folder / kShortcutFileName;
    auto executable = platform::current_exe();
    if (!executable)
        return fail_fmt("실행 경로 확인 실패: {}", executable.error().message());
    ShortcutSpec spec { *executable, link, std::nullopt };
    // For /opt/app/bin/prog the shortcut starts in /opt/app/bin.
    if (executable->has_parent_path())
        spec.working_dir = executable->parent_path();

    // Whatever escapes the writer becomes a message instead of ending the
    // program.
    try {
        return create_shortcut(spec);
    } catch (...) {
        return fail("바로가기 생성 스레드 패닉");
    }
}

std::string shortcut_entry(const ShortcutSpec& spec)
{
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += fmt::format("Name={}\n", platform::desktop_value(kAppDisplayName));
    entry += fmt::format("Comment={}\n", platform::desktop_value(kShortcutComment));
    // Two layers: the path is first quoted as an Exec argument, then that text is escaped as an
    // entry value.
    entry += fmt::format("Exec={}\n",
        platform::desktop_value(platform::desktop_exec_argument(spec.target.string())));
    if (spec.working_dir)
        entry += fmt::format("Path={}\n", platform::desktop_value(spec.working_dir->string()));
    // The icon name is written unescaped; it matches the file names install_app_icon writes.
    entry += fmt::format("Icon={}\n", kAppIconName);
    return entry;
}

Result<void> create_shortcut(const ShortcutSpec& spec)
{
    auto saved = platform::replace_user_file(spec.link_path, shortcut_entry(spec));
    if (!saved)
        return fail_fmt("바로가기 저장 실패: {}", saved.error().message());
    // Desktops launch only entry files that their owner may execute.
    std::error_code ec;
    // A failure to add the execute bit is ignored; the result is success once the file is saved.
    fs::permissions(spec.link_path, fs::perms::owner_exec, fs::perm_options::add, ec);
    return {};
}

} // namespace quorvel::integration
