#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel {

namespace test_support {

/// A fresh folder under the system's temporary folder, removed with its
/// content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// Writes `content` to `path`, creating missing folders.
void write_file(const std::filesystem::path& path, std::string_view content);
/// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);
/// The permission bits (07777) of a file, following links; 0 when it cannot
/// be read.
unsigned file_mode(const std::filesystem::path& path);
/// The content of tests/fixtures/<name>.
std::string fixture(std::string_view name);
std::filesystem::path fixture_path(std::string_view name);

} // namespace test_support

} // namespace quorvel
