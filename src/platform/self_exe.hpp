#pragma once
// The running program as a file: its path, its arguments, the file
// operations that swap it for a new release, and starting the new release in
// its place.

#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform {

/// The path of the running executable with symbolic links resolved, so a
/// program started through a link names the real file in its own folder.
Result<std::filesystem::path> current_exe();

/// The arguments this process was started with, its program path excluded,
/// unchanged and in order.
std::vector<std::string> current_arguments();

/// Renames `from` to `to` in one step, replacing a file at `to`. The error
/// holds the system's description.
Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

/// The permission bits (rwx for user, group and others, and the set-id and
/// sticky bits) of the file at `path`, links followed.
Result<unsigned> permission_bits(const std::filesystem::path& path);

/// Makes `to` (which must not exist yet) a second name of the file `from`:
/// a hard link, or where the file system refuses one, a complete copy with
/// the same permission bits written to disk. `from` stays in place
/// throughout. A partly written copy is removed.
Result<void> link_or_copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

/// A file being written piece by piece: created where nothing exists yet
/// (not even a symbolic link), readable and writable by its owner only until
/// `finish` gives it its permission bits. Unless finished it is removed when
/// the object goes, so a failed or abandoned write leaves nothing behind.
class NewFile {
public:
    static Result<NewFile> create(const std::filesystem::path& path);
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    ~NewFile();

    Result<void> write(std::string_view content);
    /// Sets exactly the permission bits `mode`, writes the file to disk and
    /// closes it; on failure the file is removed.
    Result<void> finish(unsigned mode);
    std::uint64_t size() const { return size_; }

private:
    NewFile(std::filesystem::path path, UniqueFd fd);
    void discard();

    std::filesystem::path path_;
    UniqueFd fd_;
    std::uint64_t size_ = 0;
};

/// Creates the file `path`, which must not exist yet (not even as a symbolic
/// link), with exactly the permission bits `mode`, and writes `content` to
/// disk. A partly written file is removed.
Result<void> write_new_file(
    const std::filesystem::path& path, std::string_view content, unsigned mode);

/// Starts `program` with `args` (argv[1]…), the inherited environment plus
/// `env_name`=`env_value`, and no descriptor beyond the standard three, and
/// does not wait for it. Fails when the program cannot be started at all.
Result<void> start_program(const std::filesystem::path& program,
    const std::vector<std::string>& args, std::string_view env_name, std::string_view env_value);

/// Flushes standard output and standard error, then ends the process at once
/// with `code`: no destructors run and other threads are not waited for.
[[noreturn]] void exit_process_now(int code);

} // namespace quorvel::platform
