#pragma once
// Launches desktop entry files the way the desktop does (GLib's desktop
// entry reader), with a recording program standing in for the executable.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

namespace test_support {

/// A shell script at `path` that, when run, writes its working folder and
/// then each of its arguments, one a line, to `record`.
void write_recording_program(
    const std::filesystem::path& path, const std::filesystem::path& record);

/// Launches the entry file (with `uri` for its %u); the error text or "".
std::string launch_desktop_entry(
    const std::filesystem::path& entry, std::optional<std::string> uri);

/// What desktop-file-validate says of the entry file: "" when it is valid
/// and draws no warning, else its report (or why it could not run).
std::string desktop_entry_problems(const std::filesystem::path& entry);

/// The lines of `record` once the launched program has written it.
std::vector<std::string> recorded_lines(const std::filesystem::path& record);

} // namespace test_support

} // namespace quorvel
