/*
 * Helpers for launching desktop entries the way the desktop does. write_recording_program writes a
 * shell script that records its working folder and each argument, one per line.
 * launch_desktop_entry starts an entry through GLib with at most one URI. recorded_lines waits for
 * that record and splits it into lines. desktop_entry_problems runs desktop-file-validate.
 */
#include "desktop_launch.hpp"

#include "support/desktop_daemons.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gio/gdesktopappinfo.h>
#include <sstream>

namespace quorvel {

namespace test_support {

void write_recording_program(const std::filesystem::path& path, const std::filesystem::path& record)
{
    std::string partial = record.string() + ".part";
    // The script writes to a .part file and renames it when done, so the record appears complete
    // and recorded_lines can wait for it to exist.
    write_file(path,
        "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + partial
            + "' && mv '" + partial + "' '" + record.string() + "'\n");
    // Owner read, write and execute let the entry's Exec run the script.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::string launch_desktop_entry(const std::filesystem::path& entry, std::optional<std::string> uri)
{
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    if (!info)
        return "GLib does not read the entry";
    GList* uris = nullptr;
    if (uri)
        uris = g_list_append(uris, const_cast<char*>(uri->c_str()));
    GError* error = nullptr;
    gboolean ok = g_app_info_launch_uris(G_APP_INFO(info), uris, nullptr, &error);
    g_list_free(uris);
    g_object_unref(info);
    std::string why;
    if (!ok) {
        // An empty result means the launch succeeded.
        why = error ? error->message : "launch failed";
        if (error)
            g_error_free(error);
    }
    return why;
}

std::vector<std::string> recorded_lines(const std::filesystem::path& record)
{
    eventually([&] { return std::filesystem::exists(record); });
    std::istringstream in(read_file(record));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string desktop_entry_problems(const std::filesystem::path& entry)
{
    auto checked = run_process({ "desktop-file-validate", entry.string() });
    // Any output counts as a problem, even with exit code 0, so warnings fail the tests too.
    if (checked.exit_code != 0 || !checked.out.empty() || !checked.err.empty())
        return "exit " + std::to_string(checked.exit_code) + ": " + checked.out + checked.err;
    return "";
}

} // namespace test_support

} // namespace quorvel
