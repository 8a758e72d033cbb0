#pragma once
// The one place that opens and reads files: the program's own (the
// configuration, the price histories, the flag and state files of the data
// folder, the files beside the executable and the window's state files), the
// files the browser writes into its profile and those of /proc. Only regular
// files are read or replaced; the one exception is a file a command's
// argument names, which may be a pipe. Every open is non-blocking and checked
// with fstat before any read, so a FIFO, a device or a socket put where such
// a file belongs fails at once with a Korean error instead of hanging the
// program (a blocking open of a FIFO waits for a writer that never comes,
// beyond any stop signal). Errors carry the system's own message otherwise.

#include "core/limits.hpp"
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform {

/// The error of an entry that is not a regular file, naming what it is:
/// "일반 파일이 아닙니다(FIFO)", "(폴더)", "(장치)", "(소켓)", "(심볼릭 링크)",
/// or without a kind for anything else. Where the opener and the writer below
/// know more, an unnamed pipe is "(파이프)" and a terminal "(터미널)".
Error not_a_regular_file(unsigned mode);

/// Opens an existing regular file with `access` (O_RDONLY, O_WRONLY or
/// O_RDWR, possibly with O_APPEND or O_TRUNC): without blocking,
/// close-on-exec, and then checked with fstat. Anything but a regular file
/// is refused with not_a_regular_file before a byte is read or written; the
/// descriptor returned blocks again as on any file. Symbolic links are
/// followed.
Result<UniqueFd> open_user_file(const std::filesystem::path& path, int access);

/// Reads a whole regular file (open_user_file); content beyond `max_bytes`
/// is the error "파일이 너무 큽니다(최대 {} MiB)".
Result<std::string> read_user_file(const std::filesystem::path& path, std::size_t max_bytes);

/// Reads a whole file the user named for one read (a command's argument):
/// a regular file, or a pipe (`<(…)`, /dev/stdin), a FIFO or a terminal,
/// read to its end. A folder is the error EISDIR; content beyond
/// `max_bytes` is "파일이 너무 큽니다(최대 {} MiB)". The open never blocks,
/// and a FIFO without a writer reads as empty.
Result<std::string> read_named_file(const std::filesystem::path& path, std::size_t max_bytes);

/// Replaces the file's content: writes a temporary file of a unique name in
/// the target's folder and renames it over the target, so a crash or a full
/// disk never leaves the target truncated. A symbolic link is followed and
/// its final target replaced, the link staying a link; the replacement keeps
/// the mode (and, where allowed, the owner) of the file it replaces, a new
/// file gets rw-r--r--. A target that exists and is not a regular file (a
/// FIFO, a pipe, a terminal, a device, a folder) is refused with
/// not_a_regular_file without being opened; so is a descriptor link of /proc
/// (/dev/stdout, /dev/fd/N, /proc/self/fd/N), whatever it names, with
/// "일반 파일이 아닙니다(파일 설명자 링크)": the file behind standard output is
/// never replaced. The folder must exist.
Result<void> replace_user_file(const std::filesystem::path& path, std::string_view content);

/// Renames whatever is at `path` to the path's text followed by `suffix`,
/// or, when that name is taken, followed by `suffix`, "-" and the first free
/// number from 2 on: nothing that exists is ever replaced. The new path, or
/// nullopt when nothing is at `path`.
Result<std::optional<std::filesystem::path>> move_aside(
    const std::filesystem::path& path, std::string_view suffix);

} // namespace quorvel::platform
