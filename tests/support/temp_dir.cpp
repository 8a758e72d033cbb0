/*
 * Implements the temporary folder and the small file helpers that the tests share. TempDir creates
 * a unique folder with mkdtemp under the system temporary path, which follows TMPDIR. When
 * destroyed, it removes the whole tree and ignores any errors.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace quorvel {

namespace test_support {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "qvtest-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the path of the created folder.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, std::string_view content)
{
    // Missing parent folders are created first; the write itself reports no failure.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

unsigned file_mode(const fs::path& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    // Masking drops the file-type bits and keeps the permissions plus the setuid, setgid and
    // sticky bits.
    return st.st_mode & 07777;
}

// QUORVEL_FIXTURES is a macro given at build time that names the fixtures folder.
fs::path fixture_path(std::string_view name) { return fs::path(QUORVEL_FIXTURES) / name; }

std::string fixture(std::string_view name) { return read_file(fixture_path(name)); }

} // namespace test_support

} // namespace quorvel
