#include "runtime/config_text.hpp"

#include "core/text.hpp"
#include "records/text_file.hpp"

namespace quorvel::runtime {

Result<records::WatcherConfig> parse_config(std::string_view text)
{
    if (!is_valid_utf8(text))
        return fail("설정 파일이 UTF-8이 아닙니다");
    return records::WatcherConfig::deserialize(text);
}

Result<records::WatcherConfig> load_config_file(const std::filesystem::path& path)
{
    std::string text = TRY(records::read_text_file(path));
    return parse_config(text);
}

Result<records::WatcherConfig> load_named_config_file(const std::filesystem::path& path)
{
    std::string text = TRY(records::read_named_file(path));
    return parse_config(text);
}

} // namespace quorvel::runtime
