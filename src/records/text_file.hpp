#pragma once
// Whole-file reads and writes of the program's own files, through the one
// opener of platform/user_file.hpp: only regular files, never blocking on a
// FIFO or a device in their place; and the one read of a file a command's
// argument names, which may be a pipe. Errors carry the file system's own
// message.

#include "core/result.hpp"
#include "core/whole_file.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::records {

/// Reads a whole regular file as bytes, at most kMaxPageBytes: the
/// configuration and the price histories.
Result<std::string> read_text_file(const std::filesystem::path& path);

/// Reads a whole file the user named for one read, at most kMaxPageBytes: a
/// regular file or a pipe, a FIFO or a terminal (platform::read_named_file).
Result<std::string> read_named_file(const std::filesystem::path& path);

/// Reads a small state or flag file: a regular file of at most `max_bytes`.
Result<std::string> read_state_file(
    const std::filesystem::path& path, std::size_t max_bytes = kMaxStateFileBytes);

/// Replaces the file's content through a temporary file and a rename
/// (platform::replace_user_file): a crash or a full disk never leaves the
/// target truncated; a symbolic link is followed and stays a link; the mode
/// of the file replaced is kept. A target that is not a regular file (a
/// FIFO, a pipe, a terminal, a device, a folder, a descriptor link such as
/// /dev/stdout) is refused, with what it is, without being opened. The folder
/// must exist.
Result<void> write_file_replacing(const std::filesystem::path& path, std::string_view content);

} // namespace quorvel::records
