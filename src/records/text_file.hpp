#pragma once
// Whole-file reads and writes. Errors carry the file system's own message.

#include "core/result.hpp"
#include "core/whole_file.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::records {

/// Reads the whole file as bytes (read_whole_file: at most kMaxPageBytes).
Result<std::string> read_text_file(const std::filesystem::path& path);

/// Reads a small state or flag file (read_regular_file): only a regular
/// file, never blocking on a FIFO or device in its place.
Result<std::string> read_state_file(
    const std::filesystem::path& path, std::size_t max_bytes = kMaxStateFileBytes);

/// Replaces the file's content: writes a temporary file of a unique name
/// (mkstemp) in the target's folder and renames it over the target, so a
/// crash or a full disk never leaves the target truncated. A symbolic link is
/// followed and its final target replaced, the link staying a link; a file
/// that is not a regular one (a device, a pipe) is written directly; the
/// replacement keeps the mode of the file it replaces. The folder must exist.
Result<void> write_file_replacing(const std::filesystem::path& path, std::string_view content);

} // namespace quorvel::records
