/*
 * Each function here passes straight to a platform read or write, with kMaxPageBytes as the limit
 * for the two page-sized reads and the caller's limit for state files.
 */
#include "records/text_file.hpp"

#include "platform/user_file.hpp"

namespace quorvel::records {

namespace fs = std::filesystem;

Result<std::string> read_text_file(const fs::path& path)
{
    return platform::read_user_file(path, kMaxPageBytes);
}

Result<std::string> read_named_file(const fs::path& path)
{
    return platform::read_named_file(path, kMaxPageBytes);
}

Result<std::string> read_state_file(const fs::path& path, std::size_t max_bytes)
{
    return platform::read_user_file(path, max_bytes);
}

Result<void> write_file_replacing(const fs::path& path, std::string_view content)
{
    return platform::replace_user_file(path, content);
}

} // namespace quorvel::records
