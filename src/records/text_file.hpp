#pragma once
// Whole-file reads and writes. Errors carry the file system's own message.

#include "core/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

/// Reads the whole file as bytes (read_whole_file: at most kMaxPageBytes).
Result<std::string> read_text_file(const std::filesystem::path& path);

/// Replaces the file's content: writes a temporary file in the same folder and
/// renames it over the target, so a crash or a full disk never leaves the
/// target truncated. The folder must exist.
Result<void> write_file_replacing(const std::filesystem::path& path, std::string_view content);
